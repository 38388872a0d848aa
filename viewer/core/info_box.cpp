// The information box: the document's information lines in a framed box
// over the text, closed by any key, with the screen put back as it was.
#include <algorithm>

#include "viewer/core/digest.h"
#include "viewer/core/viewer.h"

namespace viewer {

namespace {
constexpr int kDigestRow = 19;
}  // namespace

void Viewer::DrawInfoBox() {
  const bool colour = IsColourScreen();
  const int fore = colour ? 15 : 7;
  const int back = colour ? 1 : 0;
  toolkit_.PushWindow(8, 6, 72, 20, fore, back, 1);
  platform_.console.SetAttr(toolkit::MakeAttr(fore, back));
  const std::vector<std::string>& lines = document_.InfoLines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    toolkit_.PutCentred(10, 70, static_cast<int>(i) + 8, fore, back, lines[i]);
  // The last row inside the frame, below the room of the information lines.
  toolkit_.PutCentred(10, 70, kDigestRow, fore, back, "Digest " + ShortDigest(Digest()));
}

void Viewer::InfoBox() {
  shown_ = ViewShown::InfoBox;
  DrawInfoBox();
  toolkit_.GetKey();
  toolkit_.PopWindow();
  shown_ = ViewShown::Text;
  platform_.console.SetAttr(window_.NormalAttr);
}

}  // namespace viewer
