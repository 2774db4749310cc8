// The main of a folder's window test program: `PROGRAM FILE [QTest options]`
// runs the test classes registered by FILE.cpp, in the order of their
// registration.

#include <QApplication>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/WindowTests.h"

namespace testsupport {
namespace {

std::map<std::string, std::vector<WindowTestFactory>>& Registry() {
    static std::map<std::string, std::vector<WindowTestFactory>> files;
    return files;
}

QString Running;

}  // namespace

bool RegisterWindowTest(const char* file, WindowTestFactory make) {
    Registry()[std::filesystem::path(file).stem().string()].push_back(make);
    return true;
}

QStringList ArgumentsToRun(const QString& function) { return {Running, function}; }

}  // namespace testsupport

int main(int argc, char** argv) {
    const auto& files = testsupport::Registry();
    const auto found = argc > 1 ? files.find(argv[1]) : files.end();
    if (found == files.end()) {
        std::fprintf(stderr, "usage: %s FILE [QTest options]\nFILE is one of:\n", argv[0]);
        for (const auto& [name, classes] : files) std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // QTest sees the program's name and the options after FILE.
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    testsupport::Running = QString::fromStdString(found->first);
    QApplication app(count, args.data());
    app.setAttribute(Qt::AA_Use96Dpi, true);
    int status = 0;
    for (const testsupport::WindowTestFactory make : found->second) {
        const std::unique_ptr<QObject> test = make();
        status |= QTest::qExec(test.get(), count, args.data());
    }
    return status;
}
