@ECHO OFF
REM Starts the menu of the current folder. Each choice writes MENUSUB1.BAT
REM or MENUSUB2.BAT, which runs the chosen commands and starts the menu
REM again; ESC ends the menu with exit code 1, and then nothing more runs.
REM
REM A command may change the folder (cd /d C:\, cd ..): TALVERN_MENU_DIR
REM names the menu's folder, where talvern reads TALVERN.DAT and writes the
REM batch files wherever the commands left cmd.exe. When the chain line of
REM a batch file then finds no batch file of that name in the current
REM folder, cmd.exe finds one of this cycle's own folder, first on PATH,
REM which goes back to the menu's folder and runs the batch file there; so
REM every choice starts in the menu's folder. At the end the batch files go,
REM cmd.exe is back in the menu's folder and the exit code is talvern's.
SETLOCAL
SET "TALVERN_MENU_DIR=%CD%"
SET TALVERN_TRIES=0
:MAKE_RETURN_DIR
SET /A TALVERN_TRIES+=1
SET "TALVERN_RETURN_DIR=%TEMP%\talvern-menu-%RANDOM%%RANDOM%"
MD "%TALVERN_RETURN_DIR%" 2>NUL && GOTO RETURN_DIR_MADE
IF %TALVERN_TRIES% LSS 20 GOTO MAKE_RETURN_DIR
ECHO MENU: can't make a folder in "%TEMP%"
ENDLOCAL & EXIT /B 1
:RETURN_DIR_MADE
> "%TALVERN_RETURN_DIR%\MENUSUB1.BAT" ECHO @CD /D "%%TALVERN_MENU_DIR%%"
>> "%TALVERN_RETURN_DIR%\MENUSUB1.BAT" ECHO @"%%TALVERN_MENU_DIR%%\MENUSUB1.BAT"
> "%TALVERN_RETURN_DIR%\MENUSUB2.BAT" ECHO @CD /D "%%TALVERN_MENU_DIR%%"
>> "%TALVERN_RETURN_DIR%\MENUSUB2.BAT" ECHO @"%%TALVERN_MENU_DIR%%\MENUSUB2.BAT"
SET "PATH=%TALVERN_RETURN_DIR%;%PATH%"
talvern %1 %2 %3 %4 -1
IF NOT ERRORLEVEL 1 CALL MENUSUB1
SET TALVERN_CODE=%ERRORLEVEL%
CD /D "%TALVERN_MENU_DIR%"
IF EXIST MENUSUB1.BAT DEL MENUSUB1.BAT
IF EXIST MENUSUB2.BAT DEL MENUSUB2.BAT
RD /S /Q "%TALVERN_RETURN_DIR%"
ENDLOCAL & EXIT /B %TALVERN_CODE%
