#include "sync/Synclog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "sync/Synclist.h"
#include "sync/Syncstrings.h"

namespace {

using namespace RegSynchronizer;
using V = std::vector<std::string>;

V Saved(const TRegSyncHostLog& log, int format) {
    V lines;
    log.SaveToText([&](const std::string& line) { lines.push_back(line); }, format);
    return lines;
}

TEST(SyncLog, AnEmptyLogSavesItsHeaderWithTheFormatsSeparator) {
    const struct {
        int format;
        const char* header;
    } cases[] = {
        {2, "Дата;Адрес;Событие"}, {1, "Дата\tАдрес\tСобытие"}, {0, "Дата\tАдрес\tСобытие"}, {3, "Дата\tАдрес\tСобытие"}};
    TRegSyncHostLog log;
    for (const auto& c : cases) EXPECT_EQ(Saved(log, c.format), (V{c.header})) << c.format;
}

TEST(SyncLog, LinesSaveTheirDateAddressAndText) {
    TSyncDeviceItem device;
    device.Address = 17;
    TRegSyncHostLog log;
    const rtl::TDateTime midnight = rtl::EncodeDate(2024, 5, 6);
    const rtl::TDateTime later = rtl::EncodeDateTime(2024, 5, 6, 14, 3, 9, 0);
    log.Append({midnight, nullptr, lkProgress, "Запуск синхронизации"});
    log.Append({later, &device, lkError, "лента 0000002A: ОШИБКА[2327] {версия}"});
    log.Append({later, &device, lkSummary, "Журнал событий: всего=3; добавлено=1; обновлено=2"});
    log.Append({later, nullptr, lkError, "a \"quoted\" word"});

    const std::string date = rtl::DateToStr(midnight);
    const std::string stamp = date + " " + rtl::TimeToStr(later);
    EXPECT_EQ(Saved(log, 1), (V{"Дата\tАдрес\tСобытие", date + "\t\tЗапуск синхронизации",
                               stamp + "\t17\tлента 0000002A: ОШИБКА[2327] {версия}",
                               stamp + "\t17\tЖурнал событий: всего=3; добавлено=1; обновлено=2",
                               stamp + "\t\ta \"quoted\" word"}));
    // In the ";" form a text holding ";" or a quote is quoted, so it stays
    // one column.
    EXPECT_EQ(Saved(log, 2), (V{"Дата;Адрес;Событие", date + ";;Запуск синхронизации",
                               stamp + ";17;лента 0000002A: ОШИБКА[2327] {версия}",
                               stamp + ";17;\"Журнал событий: всего=3; добавлено=1; обновлено=2\"",
                               stamp + ";;\"a \"\"quoted\"\" word\""}));
}

TEST(SyncLog, AppendsFormatTheTableTextsAndStampThemNow) {
    TSyncDeviceItem device;
    TRegSyncHostLog log;
    const rtl::TDateTime before = rtl::Now();
    log.AddRes(sSyncStart, lkProgress);
    log.AddResFmt(sSyncConnected, lkProgress, "COM1");
    log.AddText(&device, "ready", lkSummary);
    log.AddTextFmt(&device, lkError, "%s=%d", "x", 5);
    log.AddDevRes(&device, sSyncCancel, lkCancelled);
    log.AddDevResFmt(&device, sSyncTapeAdded, lkProgress, 0xABCu);
    const rtl::TDateTime after = rtl::Now();

    ASSERT_EQ(log.Count(), 6);
    const V texts = {"Запуск синхронизации", "Подключен к COM1", "ready", "x=5", "Отмена", "лента 00000ABC: добавлена"};
    const std::vector<int> kinds = {0, 0, 1, 3, 5, 0};
    for (int i = 0; i < 6; ++i) {
        const TRegSyncHostLogItem line = log.Item(i);
        EXPECT_EQ(line.Text, texts[static_cast<std::size_t>(i)]);
        EXPECT_EQ(line.Kind, kinds[static_cast<std::size_t>(i)]);
        EXPECT_EQ(line.Device, i < 2 ? nullptr : &device);
        EXPECT_GE(line.Time, before);
        EXPECT_LE(line.Time, after);
    }
    EXPECT_THROW(log.Item(6), rtl::Exception);
    log.Clear();
    EXPECT_EQ(log.Count(), 0);
}

TEST(SyncLog, TwoWritersAppendWhileTheWindowThreadReads) {
    TRegSyncHostLog log;
    constexpr int PerWriter = 3000;
    std::atomic<bool> go{false};
    const auto writer = [&](const char* tag) {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < PerWriter; ++i) log.AddText(nullptr, tag + std::to_string(i), lkProgress);
    };
    std::thread a(writer, "a"), b(writer, "b");
    go = true;
    int seen = 0;
    while (seen < 2 * PerWriter) {
        const int count = log.Count();
        EXPECT_GE(count, seen);
        if (count > 0) {
            EXPECT_FALSE(log.Item(count - 1).Text.empty());
        }
        seen = count;
        const auto copy = log.Items();
        EXPECT_GE(static_cast<int>(copy.size()), seen);
    }
    a.join();
    b.join();
    // Each writer's lines are all there, in the order it wrote them.
    int nextA = 0, nextB = 0;
    for (const auto& line : log.Items()) {
        int& next = line.Text[0] == 'a' ? nextA : nextB;
        EXPECT_EQ(line.Text.substr(1), std::to_string(next));
        ++next;
    }
    EXPECT_EQ(nextA, PerWriter);
    EXPECT_EQ(nextB, PerWriter);
}

}  // namespace
