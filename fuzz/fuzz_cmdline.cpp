// The loader's command line, split from one text or taken as an argument
// vector (NUL separates the arguments), with every look-up the loader
// makes and the date and time pictures its CSV writer formats with.

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "loader/Cmdlineparser.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"

namespace {

// Runs after a successful parse. Each converting look-up sits in its own touch call, so an
// ECmdLineParserException from one value does not keep the later look-ups from running.
void LookUp(const TCmdLineParser& parser) {
    const auto touch = [](auto&& f) {
        try {
            fuzz::TouchValue(f());
        } catch (const ECmdLineParserException&) {
        }
    };
    // These are read as raw text without testing Present, so absent names go through GetParameter
    // as well.
    for (const char* name : {"?", "help", "h", "r", "cleanup", "f", "dir", "csv", "sqlite", "vtq", "mssql",
                             "server", "login", "pass", "auth", "t"})
        fuzz::TouchText(parser.GetParameter(name).Value);
    touch([&] { return parser.GetParameter("m").AsIndexDef({"rtu", "tcp", "dir"}, 0); });
    touch([&] { return parser.GetParameter("a").AsInteger(1, 247, 1); });
    touch([&] { return parser.GetParameter("o").AsInteger(1, 10, 1); });
    touch([&] { return parser.GetParameter("b").AsInteger(1, 921600, 9600); });
    touch([&] { return parser.GetParameter("p").AsIndexDef({"none", "odd", "even"}, 2); });
    touch([&] { return parser.GetParameter("s").AsIndexDef({"1", "2"}, 0); });
    touch([&] { return parser.GetParameter("l").AsInteger(0, 2147483647, 0); });
    touch([&] { return parser.GetParameter("e").AsFloat(0, 120, 0); });
    touch([&] { return parser.GetParameter("tcsvh").AsIndexDef({"NameAndDesc", "NameOrDesc", "Name"}, 0); });
    touch([&] { return parser.GetParameter("enc").AsIndexDef({"Default", "ANSI", "ASCII", "Unicode", "UTF8"}, 1); });
    touch([&] { return parser.GetParameter("x").AsIndex({"a", "b"}); });
    // AsDateTime is given no limits or fallback, unlike most conversions above, so it is called
    // only when the parameter is present.
    if (auto d = parser.GetParameter("d"); d.Present) touch([&] { return d.AsDateTime(); });
    if (auto ch = parser.GetParameter("ch"); ch.Present) {
        rtl::TStringList channels;
        channels.SetDelimitedText(ch.Value);
        fuzz::TouchValue(channels.Count());
    }
    for (const char* picture : {"tdf", "ttf"})
        if (auto f = parser.GetParameter(picture); f.Present) {
            // The picture comes from the input while the moment stays fixed, so the result depends
            // on the picture alone. A refused one raises rtl::Exception, which touch would not
            // catch.
            try {
                fuzz::TouchText(rtl::FormatDateTime(f.Value, 45000.5));
            } catch (const rtl::Exception&) {
            }
        }
    for (const auto& p : parser.Positional()) fuzz::TouchText(p);
}

}  // namespace

// The low bit of the first byte picks the form, and the remaining bytes are the text. Both forms
// fill the same parser, which LookUp then queries.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const bool vector = in.Byte() & 1;
    const std::string text = in.Text(in.Size());
    TCmdLineParser parser;
    try {
        if (vector) {
            // Takes the place of argv[0], which by C convention is the program name.
            std::vector<std::string> args{"porlynet"};
            std::size_t start = 0;
            // Running i up to text.size() itself closes the last piece without a trailing NUL:
            // "-r\0x" gives "-r" at i = 2 and "x" at i = 4. Empty text or neighbouring NULs give
            // empty arguments.
            for (std::size_t i = 0; i <= text.size(); ++i)
                if (i == text.size() || text[i] == '\0') {
                    args.push_back(text.substr(start, i - start));
                    start = i + 1;
                }
            // Pointers are collected only once args is complete, because a growing vector may move
            // its strings and leave earlier c_str() results dangling.
            std::vector<const char*> argv;
            for (const auto& a : args) argv.push_back(a.c_str());
            parser.Parse(static_cast<int>(argv.size()), argv.data());
        } else {
            parser.Parse(text);
            // As Parse walks it: a NUL ends a command line.
            const std::string_view line = std::string_view(text).substr(0, text.find('\0'));
            std::size_t pos = 0;
            while (pos < line.size()) {
                const std::size_t before = pos;
                fuzz::TouchText(GetNextParam(line, pos));
                // The loop ends only through pos reaching the end, so a call that left it in place
                // would repeat forever.
                if (pos <= before) fuzz::Fail("GetNextParam made no progress");
            }
        }
    } catch (const ECmdLineParserException&) {
        // A refused command line ends here, so LookUp never sees a partly filled parser.
        return 0;
    }
    LookUp(parser);
    return 0;
}
