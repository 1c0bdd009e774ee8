// The main window drawn from the font matches saved beside the settings is the window drawn
// through fontconfig, byte for byte, in every shipped skin; a store that cannot be written
// still starts.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/mainfrm.h"
#include "app_support.h"
#include "platform/graphics/fontcache.h"
#include "support/pump.h"

namespace {

using namespace apptest;
using namespace platform;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FontMatchesTest : public ::testing::Test {
protected:
    void SetUp() override { UseHeadlessDisplay(); }
    void TearDown() override {
        SetFontMatchFile("");
        ForgetFontMatches();
    }
    // The main window as a new run shows it, saved as a PNG file; returns how many matches
    // fontconfig made meanwhile.
    int Show(const std::string& png) {
        ForgetFontMatches();
        const int before = FontconfigMatchCount();
        auto main = std::make_unique<TfrmMain>(nullptr);
        main->AfterConstruction();
        main->Show();
        testsupport::PumpWindows();
        SaveWindowImage(main->Handle(), png);
        return FontconfigMatchCount() - before;
    }
    Sandbox box;
};

TEST_F(FontMatchesTest, TheMainWindowFromSavedMatchesIsTheSameInEverySkin) {
    SetFontMatchFile(box.store / "fontmatches");
    for (const char* skin : {"DefaultImage", "Graphite", "Ocean"}) {
        SCOPED_TRACE(skin);
        StoreSetting("Skin", box.Folder() + "Images/" + skin + ".xml");
        std::remove((box.store / "fontmatches").c_str());
        const std::string fresh = box.store / (std::string(skin) + "-fresh.png");
        const std::string saved = box.store / (std::string(skin) + "-saved.png");
        EXPECT_GT(Show(fresh), 0);
        EXPECT_EQ(Show(saved), 0) << "fontconfig was asked although the matches were saved";
        const std::string picture = Read(fresh);
        EXPECT_GT(picture.size(), 1000u);
        EXPECT_TRUE(Read(saved) == picture) << "the pictures differ";
    }
}

TEST_F(FontMatchesTest, AStoreThatCannotBeWrittenStillStarts) {
    // A file where the store's folder would be: nothing can be written beneath it.
    std::ofstream(box.store / "blocked") << "a file";
    SetFontMatchFile(box.store / "blocked/fontmatches");
    const std::string png = box.store / "blocked.png";
    EXPECT_GT(Show(png), 0);
    EXPECT_GT(Read(png).size(), 1000u);
    EXPECT_GT(Show(png), 0);
}

}  // namespace
