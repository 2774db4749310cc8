#pragma once
// The comparison page of two configurations: configuration 1 on the left,
// configuration 2 on the right. The source texts are plain text.

#include <string>

class TRegConfig;

// Appends the whole page to html. An index outside a device text list of
// a configuration raises the list's index error, leaving the page partly
// written.
void CompareConfigsToHtml(const TRegConfig& config1, const TRegConfig& config2, const std::string& source1,
                          std::string& html, const std::string& source2);
