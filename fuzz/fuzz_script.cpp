// The script compiler on arbitrary bytes as a source, through the
// in-memory host, as the editor runs it: whatever the text, a compilation
// ends with result 0 or 1 and its messages, without a crash, a hang or a
// leak. The first byte picks the options.

#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "script/Compiler.h"
#include "script/MemoryHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t flags = in.Byte();
    ksc::MemoryHost host;
    host.PutFile("f.p", in.Text(in.Size()));
    std::vector<std::string> args = {"ksc"};
    if (flags & 1) args.push_back("-O2");
    if (flags & 2) args.push_back("-d3");
    if (flags & 4) args.push_back("-;+");
    if (flags & 8) args.push_back("-C64");
    args.push_back("f");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int result = ksc_compile(host, static_cast<int>(argv.size()), argv.data());
    fuzz::Require(result == 0 || result == 1, "a compilation ends with 0 or 1");
    for (const ksc::TCompilerMsg& m : host.Messages()) fuzz::TouchText(m.Text);
    return 0;
}
