// Putting the whole menu program back to its start, so that it can run again
// in the same process (the tests and the fuzzer run it many times).
#pragma once

// Resets every module's program-wide state and frees what it holds.
void reset_menu_program_state();
