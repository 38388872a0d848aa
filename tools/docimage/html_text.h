// The text a piece of HTML shows, as a plain-text rendering gives it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace docimage {

// The lines of text html shows, in UTF-8, without its tags: comments,
// scripts and styles left out, an image as "[image: ALT]", character
// references decoded, blanks run together as a browser runs them. Block
// elements (paragraphs, headings, list items, table rows ...) and <br> end
// a line; empty lines are left out.
std::vector<std::string> HtmlText(std::string_view html);

// "[image: ALT]", or "[image]" without a description.
std::string ImageText(std::string_view alt);

}  // namespace docimage
