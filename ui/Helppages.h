#pragma once
// A window program's help: HTML pages, "N.html" for topic N and
// "index.html" for the contents, in the program's folder of pages: the
// "help/NAME" folder beside the program, else NAME in the second root (the
// tree's docs/help, for a program run from its build folder).

#include <string>

struct THelpPages {
    std::string Folder;      // "mervane"
    std::string Program;     // "Mervane": the window's caption and the error
    std::string SecondRoot;  // empty: only beside the program
};

// The folder of the program's pages; empty when neither place has it.
std::string HelpPagesFolder(const THelpPages& pages);
// The page of the topic, else the contents; empty when neither exists.
std::string HelpPageFile(const THelpPages& pages, int context);

// Shows the topic's page in the help window (over the active modal window,
// so that it can be read and scrolled while that is open), or says which
// file is missing.
void ShowHelpPage(const THelpPages& pages, int context);

// Makes ShowHelpContext (F1, the help commands) show the program's pages.
void InstallHelpPages(const THelpPages& pages);
