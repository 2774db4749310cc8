#pragma once
// A compilation opened on an in-memory source, for driving the lexer and
// the preprocessor to the end of the input.

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/Lexer.h"
#include "script/Preprocessor.h"
#include "script/Symbols.h"

namespace scripttest {

class SourceCompilation : public OpenCompilation {
protected:
    // Opens source as the main input, with the predefined symbols.
    void Open(const std::string& source, const std::string& name = "main.p") {
        ksc::CompilerState& cs = ksc::state();
        Host.PutFile(name, source);
        cs.Input = Host.ksc_srcopen(name);
        cs.InputName = cs.CurrentFileName = name;
        cs.FileNumber = cs.Lists.add_input_file(name);
        ksc::predefine_symbols();
        ksc::reset_lexer();
        ksc::reset_preprocessor();
    }

    // Every token to the end of the input.
    std::vector<ksc::Token> Tokens() {
        std::vector<ksc::Token> tokens;
        for (int guard = 0; guard < 100000 && ksc::read_token() != 0; ++guard) {
            tokens.push_back(ksc::current_token());
        }
        return tokens;
    }

    // The numbers of the diagnostics, without the closing plain lines.
    std::vector<int> Diagnostics() const {
        std::vector<int> n;
        for (int number : Numbers()) {
            if (number > 0) n.push_back(number);
        }
        return n;
    }

    std::vector<int> Codes() {
        std::vector<int> codes;
        for (const ksc::Token& t : Tokens()) codes.push_back(t.Code);
        return codes;
    }
};

}  // namespace scripttest
