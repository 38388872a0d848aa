#include "viewer/places/pipe_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace places {

namespace {

constexpr std::size_t kReadSize = 65536;
constexpr std::size_t kLongestHeading = 60;
constexpr std::size_t kColonLinesNeeded = 3;

std::size_t Indent(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? text.size() : first;
}

std::string_view Trimmed(std::string_view text) {
  text.remove_prefix(Indent(text));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool InCapitals(std::string_view text) {
  bool letter = false;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return false;
    letter |= c >= 'A' && c <= 'Z';
  }
  return letter;
}

std::string Title(std::string_view text) { return std::string(text.substr(0, image::longimage::kSectionTitleRoom)); }

}  // namespace

void HeadingFinder::Look(const TextLineFacts& facts, image::LineNumber line, image::Document& document) {
  if (document.SectionCount() >= image::longimage::kMaxSections) return;
  const std::string_view text = Trimmed(facts.plain);
  if (text.empty() || text.size() > kLongestHeading) return;
  const std::size_t indent = Indent(facts.plain);
  if (facts.all_bold && indent == 0 && InCapitals(text)) {
    manual_ = true;
    document.AddSection(Title(text), line, 1);
    return;
  }
  if (manual_) {
    if (facts.all_bold && indent == 3) document.AddSection(Title(text), line, 2);
    return;
  }
  if (indent != 0 || text.back() != ':' || facts.any_emphasis) return;
  const std::string title = Title(text.substr(0, text.size() - 1));
  if (colons_) {
    document.AddSection(title, line, 1);
    return;
  }
  waiting_.emplace_back(title, line);
  if (waiting_.size() < kColonLinesNeeded) return;
  colons_ = true;
  for (auto& [t, l] : waiting_) document.AddSection(std::move(t), l, 1);
  waiting_.clear();
}

PipeInput::PipeInput(int fd, std::string title, const PipeOptions& options)
    : fd_(fd),
      store_(std::make_shared<image::LineStore>(options.max_bytes, options.max_lines)),
      first_(std::make_unique<image::Document>(store_, std::move(title))),
      document_(first_.get()),
      text_([this](std::string_view encoded, const TextLineFacts& facts) { TakeLine(encoded, facts); }, options.raw) {}

image::Document PipeInput::TakeDocument() {
  image::Document taken = std::move(*first_);
  first_.reset();
  document_ = nullptr;
  return taken;
}

void PipeInput::TakeLine(std::string_view encoded, const TextLineFacts& facts) {
  if (!store_->Append(encoded)) return;
  if (document_) headings_.Look(facts, store_->LineCount(), *document_);
}

image::LineNumber PipeInput::ReadToSection(std::string_view typed, std::string& error) {
  const auto starts_with = [typed](std::string_view title) {
    if (title.size() < typed.size()) return false;
    for (std::size_t i = 0; i < typed.size(); ++i)
      if ((title[i] | 0x20) != (typed[i] | 0x20)) return false;
    return true;
  };
  for (std::size_t i = 1;; ++i) {
    if (i <= document_->SectionCount()) {
      if (starts_with(document_->SectionTitle(i))) return document_->SectionStart(i);
      continue;
    }
    if (ended_) break;
    --i;  // the next section to look at, once more has come
    ReadSome(kReadSize * 16, true);
  }
  error = "docview: no section title starts with \"" + std::string(typed) + "\"";
  return 0;
}

bool PipeInput::ReadSome(std::size_t budget, bool wait) {
  if (ended_) return false;
  const std::uint32_t lines = store_->LineCount();
  const std::size_t sections = document_ ? document_->SectionCount() : 0;
  static char buffer[kReadSize];
  std::size_t done = 0;
  while (done < budget) {
    pollfd p{fd_, POLLIN, 0};
    if (!wait || done > 0) {
      if (poll(&p, 1, 0) <= 0) break;
    }
    const ssize_t n = read(fd_, buffer, std::min(kReadSize, budget - done));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      if (errno == EAGAIN) break;
      continue;
    }
    if (n <= 0) {
      text_.Finish();
      ended_ = true;
      break;
    }
    done += static_cast<std::size_t>(n);
    text_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return store_->LineCount() != lines || (document_ && document_->SectionCount() != sections);
}

}  // namespace places
