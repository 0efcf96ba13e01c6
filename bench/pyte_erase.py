"""Imported for its effect: pyte screens start with every cell written once.

pyte 0.8 erases only cells that have been written before, so an erase of
the whole screen in a background colour leaves the cells that were never
written in the default colours; terminals with background colour erase
fill them all. With every cell written once at the start, pyte's erases
reach them all.
"""
import pyte

_reset = pyte.Screen.reset


def _reset_all_cells(self):
    _reset(self)
    for y in range(self.lines):
        line = self.buffer[y]
        for x in range(self.columns):
            line[x] = self.default_char


pyte.Screen.reset = _reset_all_cells
