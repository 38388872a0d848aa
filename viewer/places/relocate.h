// Finding places again in a new edition of a document: by the title of the
// section a place was in and the text of its line, the nearest such line to
// where the place would be now. A place that cannot be found keeps its line
// number (within the document) and is marked moved.
#pragma once

#include "image/document.h"
#include "image/line_decoder.h"
#include "viewer/places/edition.h"
#include "viewer/places/reading_state.h"

namespace places {

// The section of edition whose title is exactly title (then case-blind); 0
// when none.
int SectionByTitle(const Edition& edition, std::string_view title);

Place RelocatePlace(const Place& place, const image::Document& image, const Edition& edition);

// Every place of state found again in edition; the state then belongs to it.
// The number of places marked moved.
int RelocateState(ReadingState& state, const image::Document& image, const Edition& edition);

}  // namespace places
