#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "jobmodel/customsetting.h"
#include "jobmodel/customstore.h"
#include "jobmodel/playerbridge.h"
#include "jobmodel/report.h"
#include "libs/morvmessage/morvmessage.h"
#include "platform/core/registry.h"
#include "support/tempdir.h"

namespace jobmodel {

namespace {

// Every test gets a store of its own and fresh working records.
class CustomStore : public ::testing::Test {
protected:
    testsupport::TempDir store;
    CustomSetting current{}, defaults{};
    std::vector<std::string> reports;
    JobModelReporter previous;

    void SetUp() override {
        setenv("LUMACAST_REGISTRY_DIR", store.str().c_str(), 1);
        InitCustomSetting(current);
        InitCustomSetting(defaults);
        CurrentCustomSetting = &current;
        DefaultCustomSetting = &defaults;
        previous = SetJobModelReporter([this](const std::string& m) { reports.push_back(m); });
    }
    void TearDown() override {
        SetJobModelReporter(previous);
        CurrentCustomSetting = DefaultCustomSetting = nullptr;
        unsetenv("LUMACAST_REGISTRY_DIR");
    }

    void Write(const std::string& name, const std::string& value) {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kCustomKey, true));
        reg.WriteString(name, value);
    }
    std::string Read(const std::string& name) {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_CURRENT_USER);
        return reg.OpenKey(kCustomKey, false) ? reg.ReadString(name) : "<no key>";
    }
};

TEST_F(CustomStore, SaveWritesTheTextFormsInOrder) {
    current.FrameRate = 29.97f;
    current.dscale = 0.885813148788927;
    current.BackgrounColor = RGBColor{10, 1, 0};
    current.Head_fontColor = RGBColor{0x1FF, 0, 0};  // only the low 8 bits count
    current.IsDecorate = 1;
    current.IsGeneralSwf = 7;
    std::strcpy(current.ProfileName, "flv_normal");
    int storeWrites = 0;
    platform::SetRegistryWriteHook([&](const std::string&) { ++storeWrites; });
    SaveCustomSetting();
    platform::SetRegistryWriteHook(nullptr);
    EXPECT_EQ(storeWrites, 1);  // the whole record in one transaction, keys included
    EXPECT_EQ(Read("FrameRate"), "29.9699993133545");
    EXPECT_EQ(Read("dscale"), "0.885813148788927");
    EXPECT_EQ(Read("dscale_X"), "1");
    EXPECT_EQ(Read("BackgrounColor"), "266");
    EXPECT_EQ(Read("Head_fontColor"), "255");
    EXPECT_EQ(Read("IsDecorate"), "1");
    EXPECT_EQ(Read("IsGeneralSwf"), "7");
    EXPECT_EQ(Read("Dec_URL"), "http://");
    EXPECT_EQ(Read("ProfileName"), "flv_normal");

    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kCustomKey, false));
    EXPECT_FALSE(reg.ValueExists("FormatName"));  // the profile's description is not stored
    EXPECT_FALSE(reg.ValueExists("FileExtension"));
    EXPECT_FALSE(reg.ValueExists("FormatNumber"));
}

// Everything comes back as it was, through a save and a load.
TEST_F(CustomStore, RoundTripsEveryField) {
    testsupport::TempDir files;
    std::string picture = files.Write("head.jpg", "x").string();
    auto* base = reinterpret_cast<unsigned char*>(&current);
    int n = 0;
    for (const auto& f : CustomSettingFields()) {
        unsigned char* p = base + f.offset;
        ++n;
        switch (f.kind) {
        case FieldKind::ByteFlag: *p = static_cast<unsigned char>(*p ? 0 : 1); break;
        case FieldKind::Integer: { std::int32_t v = -50 + n * 37; std::memcpy(p, &v, 4); break; }
        case FieldKind::Float64: { double v = 1.0 / (n + 2); std::memcpy(p, &v, 8); break; }
        case FieldKind::Float32: { float v = 29.97f; std::memcpy(p, &v, 4); break; }
        case FieldKind::Colour: { RGBColor v{n, 2 * n, 255 - n}; std::memcpy(p, &v, sizeof v); break; }
        case FieldKind::Text: std::snprintf(reinterpret_cast<char*>(p), f.width, "%s \"text\" %d", f.name, n); break;
        }
    }
    current.IsCustom = 1;
    current.Head_duration = 17;  // the credit durations within their range (1 to 300)
    current.Tail_duration = 300;
    std::strcpy(current.Head_imagePath, picture.c_str());
    CustomSetting saved = current;
    SaveCustomSetting();

    InitCustomSetting(current);
    std::strcpy(current.FormatName, "kept");
    current.FormatNumber = 42;
    ASSERT_TRUE(LoadCustomSetting());
    EXPECT_TRUE(reports.empty());
    for (const auto& f : CustomSettingFields()) {
        if (!f.stored || std::strcmp(f.name, "Tail_imagePath") == 0) continue;
        const unsigned char* a = reinterpret_cast<const unsigned char*>(&current) + f.offset;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&saved) + f.offset;
        if (f.kind == FieldKind::Float64) {
            double x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            EXPECT_NEAR(x, y, std::abs(y) * 1e-14) << f.name;  // 15 significant digits
        } else {
            EXPECT_EQ(std::memcmp(a, b, f.width), 0) << f.name;
        }
    }
    EXPECT_STREQ(current.FormatName, "kept");
    EXPECT_EQ(current.FormatNumber, 42);
    EXPECT_STREQ(current.Tail_imagePath, "");  // no such file: forgotten
    EXPECT_STRNE(current.Dec_imagePath, "");   // kept without the test
}

TEST_F(CustomStore, EarlyExitsAndValueForms) {
    // Nothing saved yet: the key is made, nothing changes.
    current.Channel = 9;
    EXPECT_FALSE(LoadCustomSetting());
    EXPECT_EQ(Read("ProfileName"), "");
    for (const char* none : {"", "0"}) {
        Write("ProfileName", none);
        Write("Channel", "2");
        EXPECT_FALSE(LoadCustomSetting());
        EXPECT_EQ(current.Channel, 9);
    }

    // IsCustom 0: only the first five values are taken.
    Write("ProfileName", "p");
    Write("IsCustom", "0");
    Write("IssettingCustom", "7");
    Write("dscale", "0,5");  // a decimal comma reads too
    Write("dscale_X", "2");
    Write("dscale_Y", "3");
    EXPECT_TRUE(LoadCustomSetting());
    EXPECT_EQ(current.IsCustom, 0);
    EXPECT_EQ(current.IssettingCustom, 1);  // a byte flag: any nonzero number is 1
    EXPECT_EQ(current.dscale, 0.5);
    EXPECT_EQ(current.Channel, 9);
    EXPECT_STREQ(current.ProfileName, "");
}

// A value that cannot be read leaves the whole record as it was and is reported once.
TEST_F(CustomStore, AnUnreadableValueChangesNothing) {
    current.IsCustom = 1;
    std::strcpy(current.ProfileName, "saved");
    SaveCustomSetting();
    Write("Channel", "two");
    current.Channel = 5;
    std::strcpy(current.ProfileName, "before");
    EXPECT_FALSE(LoadCustomSetting());
    EXPECT_FALSE(LoadCustomSetting());
    EXPECT_EQ(current.Channel, 5);
    EXPECT_STREQ(current.ProfileName, "before");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Channel"), std::string::npos);

    // A value of another type is refused the same way.
    Write("Channel", "2");
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kCustomKey, false));
        reg.WriteInteger("Width", 5);
    }
    EXPECT_FALSE(LoadCustomSetting());
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(current.Channel, 5);

    // Colours keep their low 24 bits; a long text is cut to its field.
    Write("Width", "640");
    Write("BackgrounColor", "16777482");  // 2^24 + 266
    Write("VideoEncoder", std::string(40, 'v'));
    EXPECT_TRUE(LoadCustomSetting());
    EXPECT_EQ(current.BackgrounColor.r, 10);
    EXPECT_EQ(current.BackgrounColor.g, 1);
    EXPECT_EQ(current.BackgrounColor.b, 0);
    EXPECT_EQ(std::string(current.VideoEncoder), std::string(19, 'v'));
}

// A stored credit duration is the number of seconds the player maker makes frames for
// (frame rate x duration of them): one the customisation wizard could not have written
// (it allows 1 to 300) is refused as it is read, and the current settings are kept. The
// player maker refuses the same record when it is handed over directly.
TEST_F(CustomStore, CreditDurationsPastTheWizardsBoundAreRefused) {
    current.IsCustom = 1;
    current.IsCreditHead = current.IsCreditTail = 1;
    std::strcpy(current.ProfileName, "saved");
    SaveCustomSetting();
    const char* values[] = {"301", "85899345", "0", "-5"};  // 85899345 x 25 is just below 2^31
    for (const char* field : {"Head_duration", "Tail_duration"}) {
        for (const char* value : values) {
            SCOPED_TRACE(std::string(field) + " " + value);
            Write(field, value);
            current.Head_duration = current.Tail_duration = 7;
            // Fatal: the player maker below would loop the stored number of seconds otherwise.
            ASSERT_FALSE(LoadCustomSetting());
            EXPECT_EQ(current.Head_duration, 7);
            EXPECT_EQ(current.Tail_duration, 7);
            ASSERT_FALSE(reports.empty());
            EXPECT_NE(reports.back().find(field), std::string::npos) << reports.back();
        }
        Write(field, "300");
    }
    EXPECT_TRUE(LoadCustomSetting());
    EXPECT_EQ(current.Head_duration, 300);
    EXPECT_EQ(current.Tail_duration, 300);

    CustomSetting record;
    CopyCustomSetting(record, current);
    record.SwfType = stEmbedded;
    record.IsGeneralSwf = 1;
    record.Width = 320;
    record.Height = 240;
    record.FrameRate = 25;
    record.Head_duration = 85899345;
    KbnUIGroupOption* group = MakeItemPlayerGroup(record, (store.path() / "clip.flv").string(), "clip", 10);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->headCredit, nullptr);
    EXPECT_EQ(generateFLVPlayer(group), kbnErrBadOptions);
    freeKbnUIGroupOption(&group);
}

// The stored frame rate and scales are bounded where they are read, as the durations are:
// the frame rate by what the player maker accepts, the scales by what the customisation
// dialog computes. A value outside is refused with the record kept; at the bounds it is
// taken.
TEST_F(CustomStore, StoredRatesAndScalesPastTheirBoundsAreRefused) {
    current.IsCustom = 1;
    std::strcpy(current.ProfileName, "saved");
    SaveCustomSetting();
    struct Case {
        const char* field;
        std::vector<const char*> refused;
        const char* highest;
    };
    const Case cases[] = {
        {"FrameRate", {"1e39", "256", "255.99999999", "-0.5", "-25"}, "255.5"},
        {"dscale", {"1e308", "100000001", "0", "-1", "1e-9"}, "100000000"},
        {"dscale_X", {"1e308", "10001", "0", "-0.5", "0.00009"}, "10000"},
        {"dscale_Y", {"1e308", "10001", "0", "-0.5", "0.00009"}, "10000"},
    };
    for (const Case& c : cases) {
        for (const char* value : c.refused) {
            SCOPED_TRACE(std::string(c.field) + " " + value);
            Write(c.field, value);
            current.FrameRate = 12;
            current.dscale = current.dscale_X = current.dscale_Y = 0.5;
            ASSERT_FALSE(LoadCustomSetting());
            EXPECT_EQ(current.FrameRate, 12.0f);
            EXPECT_EQ(current.dscale, 0.5);
            EXPECT_EQ(current.dscale_X, 0.5);
            EXPECT_EQ(current.dscale_Y, 0.5);
            ASSERT_FALSE(reports.empty());
            EXPECT_NE(reports.back().find(c.field), std::string::npos) << reports.back();
        }
        Write(c.field, c.highest);
    }
    EXPECT_TRUE(LoadCustomSetting());
    EXPECT_EQ(current.FrameRate, 255.5f);
    EXPECT_EQ(current.dscale, 1e8);
    EXPECT_EQ(current.dscale_X, 1e4);
    EXPECT_EQ(current.dscale_Y, 1e4);
}

// Positions and sizes times the largest scales leave int's range: the player records get
// the saturated value (a plain conversion is undefined, and the sanitizer build stops at
// one), in the conversion's records and in the preview's.
TEST_F(CustomStore, ScaledPositionsPastIntsRangeSaturate) {
    CustomSetting record;
    InitCustomSetting(record);
    record.SwfType = stEmbedded;
    record.Width = 320;
    record.Height = 240;
    record.FrameRate = 25;
    record.IsCreditHead = 1;
    std::strcpy(record.Head_textContent, "Head");
    record.Head_fontSize = 2000000000;
    record.Head_duration = 1;
    record.IsDecorate = 1;
    record.FileType = okText;
    record.dscale = kMaxAreaScale;
    record.dscale_X = kMaxSideScale;
    record.dscale_Y = kMaxSideScale;
    record.Dec_fontSize = 2000000000;
    record.Dec_X = 2000000000;
    record.Dec_Y = -2000000000;
    record.Dec_Width = 300000;
    record.Dec_Height = 1;
    KbnUIGroupOption* group = MakeItemPlayerGroup(record, (store.path() / "clip.flv").string(), "clip", 10);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->overlay, nullptr);
    ASSERT_NE(group->headCredit, nullptr);
    EXPECT_EQ(group->headCredit->fontSize, INT_MAX);
    EXPECT_EQ(group->overlay->fontSize, INT_MAX);
    EXPECT_EQ(group->overlay->x, INT_MAX);
    EXPECT_EQ(group->overlay->y, INT_MIN);
    EXPECT_EQ(group->overlay->width, INT_MAX);
    EXPECT_EQ(group->overlay->height, 10000);
    freeKbnUIGroupOption(&group);
}

// Each credit within its bound, a record can still ask for a player longer than a Flash
// movie holds: 255 frames a second and two credits of 300 s make 153,000 frames of credits
// against 65,535 (one such credit alone makes 76,500). The record is refused in words that name the settings, by the bridge's
// check (the customisation dialog's OK asks it) and by the player maker, whose number reads
// the same way in a result line.
TEST_F(CustomStore, ARecordTooLongForAFlashMovieIsRefusedForItsCredits) {
    CustomSetting record;
    InitCustomSetting(record);
    record.SwfType = stEmbedded;
    record.Width = 320;
    record.Height = 240;
    record.FrameRate = 255;
    record.IsCreditHead = record.IsCreditTail = 1;
    std::strcpy(record.Head_textContent, "Head");
    std::strcpy(record.Tail_textContent, "Tail");
    record.Head_duration = record.Tail_duration = KBN_MAX_CREDIT_SECONDS;
    const std::string problem = PlayerLengthProblem(record);
    EXPECT_NE(problem.find("credits are too long for the frame rate"), std::string::npos) << problem;
    EXPECT_NE(problem.find("600 seconds of credits at 255 frames per second need 153003 frames"), std::string::npos)
        << problem;
    KbnUIGroupOption* group = MakeItemPlayerGroup(record, (store.path() / "clip.flv").string(), "clip", 10);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(generateFLVPlayer(group), kbnErrCreditsTooLong);
    freeKbnUIGroupOption(&group);
    EXPECT_NE(std::string(getErrorInfo(kbnErrCreditsTooLong, 0, 1)).find("credits are too long"), std::string::npos);

    // Credits that fit at the rate, a lower rate, or a progressive player: nothing to say.
    record.IsCreditTail = 0;
    record.Head_duration = 256;  // 65,280 frames and the player's own three
    EXPECT_EQ(PlayerLengthProblem(record), "");
    record.Head_duration = 257;
    EXPECT_NE(PlayerLengthProblem(record), "");
    record.IsCreditTail = 1;
    record.Head_duration = KBN_MAX_CREDIT_SECONDS;
    record.FrameRate = 100;
    EXPECT_EQ(PlayerLengthProblem(record), "");
    record.FrameRate = 255;
    record.SwfType = stProgressive;
    EXPECT_EQ(PlayerLengthProblem(record), "");
}

}  // namespace

}  // namespace jobmodel
