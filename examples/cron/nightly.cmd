@echo off
rem SPDX-License-Identifier: MIT
rem nightly.cmd: rebuilds this system's routing from the newest nodelist; made to run
rem every night from the Task Scheduler. The Windows form of examples/cron/nightly.
rem
rem A night either puts the whole new set of files in place or leaves yesterday's set as
rem it was. Every step works in a staging folder, .nightly, inside the folder of
rem tansel.cfg, and only when every step succeeded are the day's files moved in place:
rem   1. the newest nodelist in NODELIST_DIR by modification time: a list NODELIST.ddd
rem      (ddd = day of the year) or an archive NODELIST.Zdd, unpacked into the staging
rem      folder with tar (part of Windows 10 and later);
rem   2. the list is checked before it is used: it must not be empty, and its first line
rem      must be a nodelist header (";A ..."); its CRC is not checked here;
rem   3. varnholt writes the hub map of the nets in MASKS (with VARNHOLT_OPTIONS); a map
rem      with no entry is refused;
rem   4. tansel builds the routes from a copy of tansel.cfg whose "writefile", "treefile"
rem      and "readfile HUB_MAP" lines name the staging folder;
rem   5. drevik compares yesterday's route file with the new one; when they differ the
rem      report is appended with a dated header to CHANGES_LOG (Windows has no mail
rem      command: have CHANGES_LOG read, or mailed by a program of your own). A report
rem      is never empty: drevik's 2 is trouble, not a change;
rem   6. yesterday's route file becomes ROUTE_FILE.old, and the new map, route file and
rem      tree file take their places.
rem One run at a time: while a run holds nightly.lock beside tansel.cfg open, a second
rem run ends at once; the lock ends with the run, however it ends. A run first removes
rem what a killed run left (.nightly), and keeps LOG and CHANGES_LOG below LOG_MAX_KB
rem each: a larger one becomes NAME.1 (replacing the one before) and a new one is begun.
rem Every console text of the tools goes to LOG, after a dated line of this script. Those
rem texts are code page 437: "chcp 437" and "type nightly.log" show them as meant.
rem
rem Settings: set them below (or in the environment of the task). Relative names of
rem files are taken from the folder of ROUTE_CONFIG.
rem   ROUTE_CONFIG     tansel's configuration file    C:\ftn\routing\tansel.cfg
rem   NODELIST_DIR     where the nodelists arrive      C:\ftn\nodelist
rem   NODELIST_NAME    the nodelist's name before "."  NODELIST
rem   MASKS            varnholt's masks, blank apart   2:*
rem   VARNHOLT_OPTIONS varnholt's options, such as -0  none
rem   HUB_MAP          the map that tansel.cfg reads   hubs.rou
rem   ROUTE_FILE       the file tansel.cfg writes      its last "writefile" line
rem   TREE_FILE        the tree file tansel.cfg writes its last "treefile" line
rem   LOG              the console log                 nightly.log
rem   CHANGES_LOG      the reports of changed routes   route-changes.log
rem   LOG_MAX_KB       the size at which a log is begun anew   1024
rem   ROUTE_TOOLS      the folder of the programs      the top folder of the zip
rem                                                    (two above this file), then PATH
rem
rem Exit codes: 0 the routes were rebuilt (changed or not); 1 a setting is unusable or no
rem nodelist was found; 2 varnholt (or tar) failed; 3 tansel failed; 4 drevik could not
rem compare (or its report was empty); 6 another run holds the lock; 8 the new files
rem could not be put in place; 9 a program was not found; 10 the nodelist is empty;
rem 11 it is not a nodelist; 13 the map is empty. With any code but 0 the files of
rem yesterday stay as they were. Errors are also written to standard error.
rem
rem Schedule it every night at 04:30 (Task Scheduler, taskschd.msc: Create Basic Task,
rem Daily, 04:30, Start a program: this file), or from a command prompt:
rem   schtasks /create /tn "route nightly" /sc daily /st 04:30 /tr "C:\route-tools\examples\cron\nightly.cmd"
rem Run it as the user who owns the routing folder; the task's "Last Run Result" is the
rem exit code (0x1 for 1 and so on).
setlocal EnableExtensions DisableDelayedExpansion

if not defined ROUTE_CONFIG set "ROUTE_CONFIG=C:\ftn\routing\tansel.cfg"
if not defined NODELIST_DIR set "NODELIST_DIR=C:\ftn\nodelist"
if not defined NODELIST_NAME set "NODELIST_NAME=NODELIST"
if not defined MASKS set "MASKS=2:*"
if not defined HUB_MAP set "HUB_MAP=hubs.rou"
if not defined LOG set "LOG=nightly.log"
if not defined CHANGES_LOG set "CHANGES_LOG=route-changes.log"
if not defined LOG_MAX_KB set "LOG_MAX_KB=1024"
if not defined ROUTE_TOOLS for %%d in ("%~dp0..\..") do set "ROUTE_TOOLS=%%~fd"
set "PATH=%ROUTE_TOOLS%;%PATH%"

if not exist "%ROUTE_CONFIG%" (
  echo nightly: no configuration file %ROUTE_CONFIG% 1>&2
  exit /b 1
)
if not exist "%NODELIST_DIR%\" (
  echo nightly: no nodelist folder %NODELIST_DIR% 1>&2
  exit /b 1
)
for %%d in ("%NODELIST_DIR%") do set "NODELIST_DIR=%%~fd"
for %%c in ("%ROUTE_CONFIG%") do (
  set "config_dir=%%~dpc"
  set "config=%%~nxc"
)
cd /d "%config_dir%"
if errorlevel 1 exit /b 1

rem The lock: the file stays open for writing while the night runs; a second run cannot
rem open it and ends with 6.
set "locked=1"
call :locked_night 9>"nightly.lock"
set "code=%errorlevel%"
if "%locked%"=="1" (
  echo nightly: another run holds %config_dir%nightly.lock 1>&2
  exit /b 6
)
exit /b %code%

:locked_night
set "locked=0"
call :night
exit /b %errorlevel%

:night
set "stage=.nightly"
if exist "%stage%\" rd /s /q "%stage%"
mkdir "%stage%"
if errorlevel 1 (
  call :fail "cannot make the staging folder %config_dir%%stage%"
  exit /b 1
)
call :keep_small "%LOG%"
call :keep_small "%CHANGES_LOG%"

for %%p in (varnholt.exe tansel.exe drevik.exe) do (
  if "%%~$PATH:p"=="" (
    call :fail "%%p not found in %ROUTE_TOOLS% or on PATH"
    exit /b 9
  )
)

rem The route and tree files are the ones the configuration's last "writefile" and
rem "treefile" lines name (keywords in any letter case; ";" begins a comment line).
for /f "usebackq tokens=1,2 delims=	 " %%a in ("%config%") do (
  if /i "%%a"=="writefile" set "config_route=%%b"
  if /i "%%a"=="treefile" set "config_tree=%%b"
)
if not defined ROUTE_FILE set "ROUTE_FILE=%config_route%"
if not defined TREE_FILE set "TREE_FILE=%config_tree%"
if not defined ROUTE_FILE (
  call :fail "%config% names no route file (writefile)"
  exit /b 1
)

rem 1. The newest nodelist, a plain list or an archive.
set "newest="
for /f "delims=" %%f in ('dir /b /a-d /o-d "%NODELIST_DIR%\%NODELIST_NAME%.*" 2^>nul') do (
  if not defined newest call :nodelist_name "%%f"
)
if not defined newest (
  call :fail "no %NODELIST_NAME%.ddd or %NODELIST_NAME%.Zdd in %NODELIST_DIR%"
  exit /b 1
)
call :log "nodelist %NODELIST_DIR%\%newest%, masks %MASKS%"
set "list=%NODELIST_DIR%\%newest%"
set "ext=%newest:~-3%"
if /i "%ext:~0,1%"=="z" (
  tar -xf "%list%" -C "%stage%" >>"%LOG%" 2>&1
  if errorlevel 1 (
    call :fail "tar -xf %list% failed; yesterday's files kept"
    exit /b 2
  )
  set "list="
  for %%u in ("%stage%\%NODELIST_NAME%.*") do set "list=%%~fu"
)
if not defined list (
  call :fail "%newest% holds no %NODELIST_NAME%.*; yesterday's files kept"
  exit /b 2
)

rem 2. Is it a nodelist?
for %%s in ("%list%") do set "size=%%~zs"
if "%size%"=="0" (
  call :fail "%list% is empty; yesterday's files kept"
  exit /b 10
)
set "first="
set /p first=<"%list%"
if not "%first:~0,2%"==";A" (
  call :fail "%list% is no nodelist (its first line is no ;A header); yesterday's files kept"
  exit /b 11
)

rem 3. The hub map. The file name is glued to -o: "-o name" would read name as the
rem nodelist.
varnholt -q %VARNHOLT_OPTIONS% "-o%stage%\%HUB_MAP%" "%list%" %MASKS% >>"%LOG%" 2>&1
set "code=%errorlevel%"
if not "%code%"=="0" (
  call :fail "varnholt failed (exit code %code%); yesterday's files kept"
  exit /b 2
)
for %%s in ("%stage%\%HUB_MAP%") do set "size=%%~zs"
if "%size%"=="0" (
  call :fail "the new map has no entry; yesterday's files kept"
  exit /b 13
)

rem 4. The routes, from a copy of the configuration that writes into the staging folder
rem and reads the new map from there.
call :staged_config >"%stage%\%config%"
tansel "%stage%\%config%" >>"%LOG%" 2>&1
set "code=%errorlevel%"
if not "%code%"=="0" (
  call :fail "tansel failed (exit code %code%); yesterday's files kept"
  exit /b 3
)

rem 5. What changed since yesterday.
if not exist "%ROUTE_FILE%" (
  call :log "no route file of yesterday: nothing to compare"
  goto put_in_place
)
drevik "%ROUTE_FILE%" "%stage%\%ROUTE_FILE%" >"%stage%\report.txt" 2>>"%LOG%"
set "code=%errorlevel%"
if "%code%"=="0" (
  call :log "routes unchanged"
  goto put_in_place
)
for %%s in ("%stage%\report.txt") do set "report_size=%%~zs"
if not "%code%"=="1" goto drevik_failed
if "%report_size%"=="0" goto drevik_failed
>>"%CHANGES_LOG%" echo --- %date% %time%, from %newest%
type "%stage%\report.txt" >>"%CHANGES_LOG%"
call :log "routes changed: report appended to %CHANGES_LOG%"
goto put_in_place
:drevik_failed
call :fail "drevik failed (exit code %code%); yesterday's files kept"
exit /b 4

rem 6. The day's files take their places.
:put_in_place
if not exist "%ROUTE_FILE%" goto move_new
copy /y "%ROUTE_FILE%" "%ROUTE_FILE%.old" >nul
if errorlevel 1 goto not_in_place
:move_new
move /y "%stage%\%HUB_MAP%" "%HUB_MAP%" >nul
if errorlevel 1 goto not_in_place
move /y "%stage%\%ROUTE_FILE%" "%ROUTE_FILE%" >nul
if errorlevel 1 goto not_in_place
if not defined TREE_FILE goto moved
if not exist "%stage%\%TREE_FILE%" goto moved
move /y "%stage%\%TREE_FILE%" "%TREE_FILE%" >nul
if errorlevel 1 goto not_in_place
:moved
rd /s /q "%stage%"
call :log "%HUB_MAP%, %ROUTE_FILE% and %TREE_FILE% in place"
exit /b 0
:not_in_place
call :fail "the new files could not be put in place"
exit /b 8

rem --- Helpers -------------------------------------------------------------------------

rem The configuration with its outputs and the map in the staging folder.
:staged_config
for /f "usebackq tokens=1,* delims=	 " %%a in ("%config%") do (
  if /i "%%a"=="writefile" (
    echo writefile %stage%\%%b
  ) else if /i "%%a"=="treefile" (
    echo treefile %stage%\%%b
  ) else if /i "%%a %%b"=="readfile %HUB_MAP%" (
    echo readfile %stage%\%%b
  ) else (
    echo %%a %%b
  )
)
exit /b 0

rem A plain list NAME.ddd or an archive NAME.Zdd (digits only after the first letter).
:nodelist_name
set "candidate=%~1"
set "tail=%candidate:~-3%"
for /f "delims=0123456789" %%x in ("%tail%") do (
  if /i not "%%x"=="z" exit /b 0
  if /i not "%tail:~0,1%"=="z" exit /b 0
)
if /i not "%candidate:~0,-4%."=="%NODELIST_NAME%." exit /b 0
set "newest=%candidate%"
exit /b 0

rem A log above LOG_MAX_KB becomes NAME.1 and a new one is begun.
:keep_small
if not exist "%~1" exit /b 0
set /a "limit=%LOG_MAX_KB% * 1024"
for %%s in ("%~1") do set "size=%%~zs"
if %size% GTR %limit% move /y "%~1" "%~1.1" >nul
exit /b 0

:log
>>"%LOG%" echo %date% %time% nightly: %~1
exit /b 0

:fail
call :log "%~1"
echo nightly: %~1 1>&2
exit /b 0
