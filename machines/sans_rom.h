// A machine whose ROM image is missing, unreadable or refused never runs: its
// module still answers "readyok" and a rescue move, but tells the front end,
// before each such answer, with this line followed by the reason. The front
// end then counts no proposal for that machine.
#pragma once

namespace machines {

constexpr char PREFIXE_SANS_ROM[] = "info string pas de ROM utilisable : ";

// Every module sends a line beginning so before its rescue move, which the
// front end then counts as no proposal.
constexpr char PREFIXE_SECOURS[] = "info string coup de secours";

}  // namespace machines
