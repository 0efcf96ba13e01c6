#!/usr/bin/python3
"""Runs the shared harness's floor.py with erasing in pyte reaching every cell.

    floor_run.py FLOOR_PY RAW_FIRST [RAW_NEXT...]

floor.py itself runs unchanged; see pyte_erase.py for the one correction.
"""
import os
import runpy
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyte_erase  # noqa: E402,F401

floor = sys.argv[1]
sys.argv = [floor] + sys.argv[2:]
runpy.run_path(floor, run_name='__main__')
