#include "tools/docimage/html_text.h"

#include <libxml/HTMLparser.h>

#include <array>
#include <memory>

namespace docimage {
namespace {

constexpr std::array<std::string_view, 34> kBlockElements = {
    "address", "article", "aside",   "blockquote", "caption", "center", "dd",     "details", "div",
    "dl",      "dt",      "figure",  "figcaption", "footer",  "h1",     "h2",     "h3",      "h4",
    "h5",      "h6",      "header",  "hr",         "li",      "main",   "nav",    "ol",      "p",
    "pre",     "section", "summary", "table",      "tr",      "ul",     "legend",
};

bool IsBlock(std::string_view name) {
  for (std::string_view b : kBlockElements)
    if (b == name) return true;
  return false;
}

std::string_view Name(const xmlNode* n) { return n->name ? reinterpret_cast<const char*>(n->name) : ""; }

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

class Collector {
 public:
  void Walk(const xmlNode* n) {
    for (; n; n = n->next) Node(n);
  }
  std::vector<std::string> Lines() {
    Break();
    return std::move(lines_);
  }

 private:
  void Node(const xmlNode* n) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      if (n->content) Text(reinterpret_cast<const char*>(n->content));
      return;
    }
    if (n->type != XML_ELEMENT_NODE) {
      if (n->type == XML_DOCUMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE) Walk(n->children);
      return;  // comments, processing instructions, the document type
    }
    const std::string_view name = Name(n);
    if (name == "script" || name == "style") return;
    if (name == "br") return Break();
    if (name == "img") {
      std::unique_ptr<xmlChar, decltype(xmlFree)> alt(xmlGetProp(n, reinterpret_cast<const xmlChar*>("alt")), xmlFree);
      return Text(ImageText(alt ? reinterpret_cast<const char*>(alt.get()) : ""));
    }
    const bool block = IsBlock(name);
    if (block) Break();
    Walk(n->children);
    if (block) Break();
  }

  void Text(std::string_view text) {
    for (char c : text) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        blank_ = !line_.empty();
        continue;
      }
      if (blank_) line_ += ' ';
      blank_ = false;
      line_ += c;
    }
  }

  void Break() {
    if (!line_.empty()) lines_.push_back(std::move(line_));
    line_.clear();
    blank_ = false;
  }

  std::vector<std::string> lines_;
  std::string line_;
  bool blank_ = false;
};

}  // namespace

std::vector<std::string> HtmlText(std::string_view html) {
  if (html.empty()) return {};
  constexpr int k_options =
      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED | HTML_PARSE_NODEFDTD;
  std::unique_ptr<xmlDoc, DocFree> doc(
      htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", k_options));
  if (!doc) return {};
  Collector collector;
  collector.Walk(doc->children);
  return collector.Lines();
}

std::string ImageText(std::string_view alt) {
  return alt.empty() ? std::string("[image]") : "[image: " + std::string(alt) + "]";
}

}  // namespace docimage
