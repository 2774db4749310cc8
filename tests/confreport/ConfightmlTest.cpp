#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "confreport/Confightml.h"
#include "confreport/PageChecks.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;

namespace {

std::string Page(const TRegConfig& config, const std::string& source = "") {
    TStringWriter writer;
    ConfigToHtml(config, source, &writer);
    return writer.Text();
}

void LoadAll(TRegConfig& c) {
    c.ChannelsLoaded = c.ExtrasLoaded = c.TTLLoaded = c.TMRLoaded = c.CtlLoaded = 1;
    c.ScheduleLoaded = c.TagFieldsLoaded = c.CPLoaded = 1;
}

}  // namespace

TEST(ConfigHtmlTest, Smoke) {
    auto c = ConfigBuilder(RegVersion(2, 1, 140)).AI(4).AO(2).DI(2).DO(2).PowerSupplies(1).UserTables(1).Make();
    LoadAll(*c);
    const std::string page = Page(*c, "file<1>.rcf");
    std::cout << page;
    confreporttest::ExpectWellFormedTables(page);
    confreporttest::ExpectLinksResolve(page);
}
