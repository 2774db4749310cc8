// The main of a folder's window test program: `PROGRAM FILE [QTest options]`
// runs the test classes registered by FILE.cpp, in the order of their
// registration.

#include <QApplication>
#include <QtTest>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/WindowTests.h"

namespace testsupport {
namespace {

std::map<std::string, std::vector<WindowTestFactory>>& Registry() {
    static std::map<std::string, std::vector<WindowTestFactory>> files;
    return files;
}

QString Running;

std::string Demangled(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && plain ? plain : name;
    std::free(plain);
    return out;
}

// QTest reports an exception out of a test function only as "Caught
// unhandled exception" and throws it on out of main: say what it was.
[[noreturn]] void ReportUncaught() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type) {
        std::string text;
        try {
            throw;
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        std::fprintf(stderr, "uncaught exception of type %s: %s\n", Demangled(type->name()).c_str(), text.c_str());
    } else {
        std::fputs("terminate called without an exception\n", stderr);
    }
    std::fflush(stderr);
    std::abort();
}

}  // namespace

bool RegisterWindowTest(const char* file, WindowTestFactory make) {
    Registry()[std::filesystem::path(file).stem().string()].push_back(make);
    return true;
}

QStringList ArgumentsToRun(const QString& function) { return {Running, function}; }

}  // namespace testsupport

int main(int argc, char** argv) {
    std::set_terminate(testsupport::ReportUncaught);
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
