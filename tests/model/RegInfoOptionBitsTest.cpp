// The capability bits the editors ask the device information about.

#include <gtest/gtest.h>

#include <vector>

#include "model/Registratorinfo.h"

namespace {

using TPredicate = bool (TRegInfo::*)() const noexcept;

struct BitCase {
    const char* name;
    TPredicate predicate;
    std::uint32_t options;
    std::uint32_t schemeWord;
};

const std::vector<BitCase>& Cases() {
    static const std::vector<BitCase> cases = {
        {"CAN", &TRegInfo::HasCANOption, 1u << 7, 0},                 // 112.7
        {"tablo", &TRegInfo::HasTabloPage, 1u << 8, 0},               // 113.0
        {"text panels", &TRegInfo::HasRemoteTextPanels, 1u << 10, 0}, // 113.2
        {"schemes", &TRegInfo::HasSchemePages, 1u << 14, 0},          // 113.6
        {"visual alarm", &TRegInfo::HasVisualAlarmMode, 1u << 22, 0}, // 114.6
        {"regulators", &TRegInfo::HasRegulators, 1u << 25, 0},        // 115.1
        {"report actions", &TRegInfo::HasTTLReportActions, 1u << 31, 0},  // 115.7
        {"push buttons", &TRegInfo::HasSchemePushButtons, 0, 1},
    };
    return cases;
}

}  // namespace

TEST(RegInfoOptionBits, EachPredicateAnswersItsOwnBitOnly) {
    TRegInfo empty;
    for (const BitCase& c : Cases()) EXPECT_FALSE((empty.*c.predicate)()) << c.name;
    for (const BitCase& set : Cases()) {
        TRegInfo info;
        info.Options = set.options;
        info.SchemeWord = set.schemeWord;
        for (const BitCase& c : Cases()) EXPECT_EQ((info.*c.predicate)(), &c == &set) << set.name << " asks " << c.name;
    }
    TRegInfo all;
    all.Options = 0xFFFFFFFFu;
    all.SchemeWord = 0xFFFEu;  // every scheme bit but push buttons
    for (const BitCase& c : Cases()) EXPECT_EQ((all.*c.predicate)(), c.schemeWord == 0) << c.name;
}
