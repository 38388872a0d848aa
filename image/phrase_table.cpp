#include "image/phrase_table.h"

namespace image {
namespace {

constexpr PhraseEntry Entry(std::string_view text) {
  PhraseEntry e{static_cast<std::uint8_t>(text.size()), {0, 0, 0, 0, 0, 0}};
  for (std::size_t i = 0; i < text.size(); ++i) e.chars[i] = static_cast<std::uint8_t>(text[i]);
  return e;
}

}  // namespace

// Sorted by falling length: 5 of 6 characters, 19 of 5, 24 of 4, 38 of 3, 42 of 2.
const std::array<PhraseEntry, kPhraseCount> PhraseTable = {
    Entry(" will "),  // 7Fh
    Entry(" your "),  // 80h
    Entry(" have "),  // 81h
    Entry(" that "),  // 82h
    Entry(", and "),  // 83h
    Entry(" the "),  // 84h
    Entry(" you "),  // 85h
    Entry(" and "),  // 86h
    Entry(" are "),  // 87h
    Entry("thing"),  // 88h
    Entry(" with"),  // 89h
    Entry(".  Th"),  // 8Ah
    Entry("ation"),  // 8Bh
    Entry(" not "),  // 8Ch
    Entry(" for "),  // 8Dh
    Entry("s of "),  // 8Eh
    Entry(" life"),  // 8Fh
    Entry(" from"),  // 90h
    Entry("e of "),  // 91h
    Entry("e to "),  // 92h
    Entry(" this"),  // 93h
    Entry("here "),  // 94h
    Entry("other"),  // 95h
    Entry("they "),  // 96h
    Entry(" the"),  // 97h
    Entry(" to "),  // 98h
    Entry("    "),  // 99h
    Entry(" is "),  // 9Ah
    Entry("ing "),  // 9Bh
    Entry(" of "),  // 9Ch
    Entry("tion"),  // 9Dh
    Entry(" it "),  // 9Eh
    Entry(" you"),  // 9Fh
    Entry(" in "),  // A0h
    Entry("ever"),  // A1h
    Entry(" can"),  // A2h
    Entry(" con"),  // A3h
    Entry("ough"),  // A4h
    Entry(".  I"),  // A5h
    Entry("come"),  // A6h
    Entry("ment"),  // A7h
    Entry("ence"),  // A8h
    Entry("can "),  // A9h
    Entry("all "),  // AAh
    Entry("time"),  // ABh
    Entry("ther"),  // ACh
    Entry(" wor"),  // ADh
    Entry(" but"),  // AEh
    Entry(".  "),  // AFh
    Entry(" be"),  // B0h
    Entry("   "),  // B1h
    Entry("ing"),  // B2h
    Entry("ly "),  // B3h
    Entry(" a "),  // B4h
    Entry(" wh"),  // B5h
    Entry("rea"),  // B6h
    Entry(" in"),  // B7h
    Entry("ent"),  // B8h
    Entry("ter"),  // B9h
    Entry("ind"),  // BAh
    Entry("he "),  // BBh
    Entry(" re"),  // BCh
    Entry("and"),  // BDh
    Entry("for"),  // BEh
    Entry("re "),  // BFh
    Entry(" ma"),  // C0h
    Entry(" an"),  // C1h
    Entry(" we"),  // C2h
    Entry("ed "),  // C3h
    Entry(" th"),  // C4h
    Entry("ist"),  // C5h
    Entry(" of"),  // C6h
    Entry(" is"),  // C7h
    Entry("en "),  // C8h
    Entry("our"),  // C9h
    Entry("ess"),  // CAh
    Entry("ear"),  // CBh
    Entry("one"),  // CCh
    Entry(" to"),  // CDh
    Entry(" on"),  // CEh
    Entry("all"),  // CFh
    Entry("ity"),  // D0h
    Entry("ust"),  // D1h
    Entry("ive"),  // D2h
    Entry(" it"),  // D3h
    Entry("se "),  // D4h
    Entry("s "),  // D5h
    Entry("re"),  // D6h
    Entry("at"),  // D7h
    Entry("in"),  // D8h
    Entry("es"),  // D9h
    Entry("er"),  // DAh
    Entry("se"),  // DBh
    Entry(" a"),  // DCh
    Entry("an"),  // DDh
    Entry("e "),  // DEh
    Entry("ou"),  // DFh
    Entry("th"),  // E0h
    Entry("on"),  // E1h
    Entry(" s"),  // E2h
    Entry("de"),  // E3h
    Entry("ch"),  // E4h
    Entry("t "),  // E5h
    Entry("en"),  // E6h
    Entry("is"),  // E7h
    Entry("ar"),  // E8h
    Entry("or"),  // E9h
    Entry("al"),  // EAh
    Entry("ow"),  // EBh
    Entry("no"),  // ECh
    Entry("  "),  // EDh
    Entry(", "),  // EEh
    Entry("le"),  // EFh
    Entry("il"),  // F0h
    Entry("li"),  // F1h
    Entry("ay"),  // F2h
    Entry("om"),  // F3h
    Entry("tr"),  // F4h
    Entry("y "),  // F5h
    Entry("ld"),  // F6h
    Entry("as"),  // F7h
    Entry("ir"),  // F8h
    Entry("it"),  // F9h
    Entry("ce"),  // FAh
    Entry(" m"),  // FBh
    Entry("ed"),  // FCh
    Entry("to"),  // FDh
    Entry("us"),  // FEh
};

}  // namespace image
