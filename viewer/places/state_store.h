// Where reading state lives and how it is read and written: one file per
// document in $XDG_STATE_HOME/docview/ (default ~/.local/state/docview/),
// named by the document's digest, replaced whole on every write. Several
// viewers of one document share its file: each write takes the file's
// lock, reads what is there and applies this viewer's changes to it
// (MergeState), so nobody's bookmarks are lost. All of it
// is best effort: what goes wrong becomes one line of text for the status
// row, and the viewer goes on without it. A file that is not sound is set
// aside under another name before anything is written; an entry that is a
// symbolic link, a folder or anything but a plain file is left alone and
// nothing is written there. DOCVIEW_STATE=off turns it all off.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "image/document.h"
#include "platform/files.h"
#include "viewer/places/edition.h"
#include "viewer/places/reading_state.h"

namespace places {

// The state folder the environment names; "" when reading state is off.
std::string StateFolderFromEnvironment();

struct LoadedState {
  std::optional<ReadingState> state;  // none when there was nothing usable
  bool from_other_edition = false;    // relocated from another edition's file
  int moved = 0;                      // places not found again in this edition
  std::string problem;                // one line for the status row, "" when none
};

class StateStore {
 public:
  // folder "" keeps nothing.
  explicit StateStore(std::string folder) : folder_(std::move(folder)) {}

  bool Enabled() const { return !folder_.empty(); }
  // Can the state of this document be written?
  bool Writable() const { return writable_; }
  const std::string& folder() const { return folder_; }
  // The file of a document's state.
  std::string PathFor(const std::string& digest) const;

  // Makes the folder, removes temporary files that writers ended by kill
  // left there, reads this edition's state or, failing that, the latest
  // state of an earlier edition of the same document (same title, shown by
  // this program first), its places found again.
  LoadedState Load(const image::Document& image, const Edition& edition, const std::string& program);
  // The state of another edition by the start of its digest, as it is on
  // disk (nothing is set aside or changed).
  std::optional<ReadingState> Peek(const std::string& short_digest) const;
  // Writes this viewer's changes over what the file holds now, and gives
  // the state back as written; "" or one line saying why it could not be
  // written. Without write, only takes in what another viewer wrote since
  // this one last read or wrote the file.
  std::string Save(ReadingState& state, bool write = true);
  // The records of state (text is state as SerializeState wrote it) that
  // an ending signal writes over what another viewer wrote since: the last
  // place, and the search text when this viewer changed it.
  std::string ChangesForSignal(std::string_view text, const ReadingState& state) const;
  // The file as this viewer last read or wrote it.
  const platform::FileStamp& Stamp() const { return stamp_; }

  // How long a write waits for another viewer to let go of the file.
  static constexpr int kLockPatienceMs = 2000;
  // A temporary state file this much older than now is a leftover.
  static constexpr int kLeftoverSeconds = 60;

 private:
  std::string SetAside(const std::string& path, const std::string& why);
  void RemoveLeftovers() const;
  // Nothing known yet of the file of digest.
  void Forget(const std::string& digest);
  // The state the file at path holds for digest, empty when it is missing
  // or empty; why it is unsound or cannot be read.
  enum class Current { Sound, Unsound, Unreadable };
  Current ReadCurrent(const std::string& path, const std::string& digest, ReadingState& current,
                      std::string& why) const;

  std::string folder_;
  bool writable_ = false;
  ReadingState known_;  // the file as last read or written
  platform::FileStamp stamp_;
};

}  // namespace places
