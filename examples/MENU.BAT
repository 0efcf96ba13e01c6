@ECHO OFF
REM Starts the menu. Each choice writes MENUSUB1.BAT or MENUSUB2.BAT, which
REM runs the chosen commands and starts the menu again; ESC ends the menu
REM with exit code 1, and then nothing more runs.
talvern %1 %2 %3 %4 -1
IF NOT ERRORLEVEL 1 MENUSUB1
