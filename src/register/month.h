#pragma once
// The month's arithmetic: the summary's counts, totals and balances, and the
// register a save at quit writes, worked out from the register alone.

#include "register/register_data.h"

#include <vector>

namespace pelkora {

// A blank entry opened by Ins, remembered by list and slot until an amount
// is committed into it or it is thrown away again. Several can be pending: a
// number typed into one and the cursor gone elsewhere leaves it waiting.
struct InsertedEntry {
  ListId list;
  int slot;
  friend bool operator==(const InsertedEntry &, const InsertedEntry &) = default;
};

// A blank entry: what Ins opens, and what a removal leaves past a list.
inline const CheckRecord kBlankCheck{FixedText<1>(" "), FixedText<4>("    "),
                                     FixedText<9>("         ")};
inline const EntryRecord kBlankEntry{FixedText<1>(" "), FixedText<9>("         ")};

// Takes slot `slot` out of its list and lowers the count; the entries after
// it, and for checks the proposed number after them, move up one slot. With
// `moveUp` false (the last check) nothing moves and the check keeps only its
// number, which becomes the proposed next number.
void closeGap(RegisterData &reg, ListId list, int slot, bool moveUp);

// The register without the entries opened by Ins and never given an amount:
// none of them is saved, counted or totalled.
RegisterData withoutInsertedEntries(const RegisterData &reg,
                                    const std::vector<InsertedEntry> &inserted);

// The register the next month starts from: only the entries not ticked, in
// their order, with the proposed next number after them and no mark counted.
// Slots past the lists are never written. Everything else as it was.
RegisterData withoutTickedEntries(const RegisterData &reg);

// Sets the totals, the charge count and both balances; shows nothing. The
// marked counts are worked out again from the marks of the listed entries, so
// they always agree with the entries the statement totals cover.
// summaryTotals[0..6] hold the totals of summary lines 1 to 7. Sums are
// exact whatever the amounts: wider than the display form, they take its
// wider form.
void computeSummary(RegisterData &reg);

// The register a save at quit writes, from the one the user is working on:
// the entries opened by Ins and left without an amount taken out, the next
// number carried on, the summary worked out (its statement balance is the
// next month's previous balance). The ticked entries are still there, for
// the history; the files carry withoutTickedEntries of it.
RegisterData prepareMonthSave(const RegisterData &reg, const std::vector<InsertedEntry> &inserted);

} // namespace pelkora
