// The skinned data-aware form on a virtual X display, driven by xdotool over a database
// file: Next and Edit on the navigator, typing into the bound edit, Post; then the sqlite3
// shell, a separate process, reads the new value from the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/data/sqlite_shell.h"
#include "support/desktop.h"

namespace {

TEST(SkinDBDesktop, NavigatorEditAndPostReachTheFile) {
    if (auto tool = desktop::Missing({"Xvfb", "xdotool", "sqlite3", "import"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed";
    desktop::Session session;
    ASSERT_TRUE(session.Start()) << session.Errors();
    std::string file = session.Home("t.db");
    datatest::Shell(file, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, done TEXT, colour TEXT);"
                          "INSERT INTO t(name, done, colour) VALUES ('one', 'Y', 'Red'), ('two', 'N', 'Green'),"
                          " ('three', NULL, NULL);");
    std::string log = session.Home("form.log");
    pid_t form = session.Launch({SKIN_DBFORM_PROGRAM, file}, log);
    ASSERT_GT(form, 0);
    ASSERT_TRUE(desktop::Session::Wrote(log, "ready\n")) << session.Errors();
    std::string id = session.Window("skin dbform");
    ASSERT_FALSE(id.empty()) << session.Errors();
    auto button = [&](int index) {  // the navigator at (10, 250), ten 25-pixel buttons
        session.Click(id, 10 + 25 * index + 12, 265);
    };
    auto clicked = [&](int index) { return desktop::Session::Wrote(log, "nav " + std::to_string(index) + "\n"); };
    button(2);
    EXPECT_TRUE(clicked(2)) << "Next";
    button(6);
    EXPECT_TRUE(clicked(6)) << "Edit";
    session.Click(id, 100, 152);
    session.Keys("End", id);
    session.Type(" plus", id);
    session.Keep(id, "dbform_typed.png");
    button(7);
    EXPECT_TRUE(clicked(7)) << "Post";
    EXPECT_TRUE(desktop::WaitFor([&] { return datatest::Shell(file, "SELECT name FROM t WHERE id = 2") == "two plus\n"; }))
        << datatest::Shell(file, "SELECT name FROM t WHERE id = 2");
    session.Keep(id, "dbform_posted.png");
    session.Keys("Escape", id);
    EXPECT_NE(session.WaitEnded(form), -1) << "the form did not close";
}

}  // namespace
