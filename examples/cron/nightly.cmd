@echo off
rem SPDX-License-Identifier: MIT
rem nightly.cmd: rebuilds this system's routing from the newest nodelist; made to run
rem every night from the Task Scheduler. The Windows form of examples/cron/nightly, with
rem the same steps, settings and exit codes; nightly.js beside it (run by cscript, the
rem Windows Script Host) reads the files that cmd cannot.
rem
rem A night either puts the whole new set of files in place or leaves yesterday's set as
rem it was. Every step works in a staging folder, .nightly, inside the folder of
rem tansel.cfg, and only when every step succeeded does the day's set go in place:
rem   1. the newest nodelist file in NODELIST_DIR by modification time: a list
rem      NODELIST.ddd (ddd = day of the year), or an archive NODELIST.Zdd, which must
rem      hold exactly one list and is unpacked with tar (part of Windows 10 and later).
rem      A newer file that this script cannot use ends the night (18) with its name: a
rem      nodediff (NODEDIFF.ddd, NODEDIFF.Zdd), an archive of another kind (NODELIST.Add,
rem      ...), or a plain name such as NODELIST.ZIP or NODELIST.TXT;
rem   2. the list is checked before it is used: it must not be empty, its first line must
rem      be a nodelist header (";A ... Nodelist ..."), its last line must end with its
rem      line end, and when the header ends in a CRC (": 12345") the CRC of the rest of
rem      the list must match it;
rem   3. varnholt writes the hub map of the nets in MASKS (with VARNHOLT_OPTIONS); a map
rem      with no entry, or one that shrank by more than MAX_SHRINK percent, is refused;
rem   4. tansel builds the routes from a copy of tansel.cfg whose "writefile",
rem      "treefile" and "readfile HUB_MAP" lines name the staging folder. A console line
rem      of tansel that says its configuration is wrong (" Undefined keyword", "error in
rem      AKA source address token", "error in AKA dest address token", "Link with ...
rem      not defined in tansel.cfg") ends the night, though tansel ended with 0; so does
rem      a route file whose routings shrank by more than MAX_SHRINK percent;
rem   5. with ROU_FORMAT set, rou writes the routes as the tosser's include file
rem      ROU_FILE (ENiGMA's routes with the network ROU_NETWORK), refused when its
rem      statements (for SBBSecho its sections, ENiGMA its routes, Mystic the masks of
rem      its fields) shrank by more than MAX_SHRINK percent, put in place only when its
rem      content changed; with TOSSER_CONFIG set too, "rou
rem      check" reads the tosser's configuration and the new routes every night, and a
rem      finding ends the night;
rem   6. drevik compares yesterday's route file with the new one; when they differ the
rem      report is appended with a dated header to CHANGES_LOG (Windows has no mail
rem      command: have CHANGES_LOG read, or mailed by a program of your own). A report
rem      is never empty: drevik's 2 is trouble, not a change;
rem   7. the day's set goes in place: yesterday's route file becomes ROUTE_FILE.old, and
rem      the new map, route file, tree file and include file take their places. The
rem      list of those moves, nightly.journal, marks the staged set complete first; a run
rem      stopped between two moves leaves it, and the next run finishes them before
rem      anything else;
rem   8. with AFTER_CHANGE set, that command (run by cmd in the folder of tansel.cfg) is
rem      run once the new set is in place, when the include file changed. Until it has
rem      succeeded, nightly.after-change says it is owed, and every following night runs
rem      it again.
rem One run at a time: while a run holds nightly.lock beside tansel.cfg open, a second
rem run ends at once; the lock ends with the run, however it ends. A run first finishes
rem or removes what a stopped run left (nightly.journal, .nightly), and keeps LOG and
rem CHANGES_LOG below LOG_MAX_KB each: a larger one becomes NAME.1 (replacing the one
rem before) and a new one is begun. Every console text of the tools goes to LOG, after
rem a dated line of this script. Those texts are code page 437: "chcp 437" and "type
rem nightly.log" show them as meant.
rem
rem Settings: set them below (or in the environment of the task). Relative names of
rem files are taken from the folder of ROUTE_CONFIG.
rem   ROUTE_CONFIG     tansel's configuration file    C:\ftn\routing\tansel.cfg
rem   NODELIST_DIR     where the nodelists arrive      C:\ftn\nodelist
rem   NODELIST_NAME    the nodelist's name before "."  NODELIST
rem   NODEDIFF_NAME    the nodediff's name before "."  NODEDIFF
rem   MASKS            varnholt's masks, blank apart   2:*
rem   VARNHOLT_OPTIONS varnholt's options, such as -0  none
rem   MAX_SHRINK       the share (percent) by which the map, the route file's routings
rem                    and the include's statements may shrink against yesterday's: 20
rem   HUB_MAP          the map that tansel.cfg reads   hubs.rou
rem   ROUTE_FILE       the file tansel.cfg writes      its last "writefile" line
rem   TREE_FILE        the tree file tansel.cfg writes its last "treefile" line
rem   LOG              the console log                 nightly.log
rem   CHANGES_LOG      the reports of changed routes   route-changes.log
rem   LOG_MAX_KB       the size at which a log is begun anew   1024
rem   ROU_FORMAT       rou's export format (hpt, crashmail, sbbsecho, fidogate, squish,
rem                    enigma, mystic, json)   none: no include
rem   ROU_NETWORK      the network of ENiGMA's routes (rou --network)   none: needed for
rem                    enigma
rem   ROU_FILE         the include file rou writes     routes.inc
rem   ROU_AKA          the main address for rou --aka  the first "mainaka" line
rem   TOSSER_CONFIG    the tosser's configuration for rou check (hpt: the fidoconfig
rem                    file that includes ROU_FILE; crashmail: the file of its NODEs)
rem   AFTER_CHANGE     a command run when the include changed (it finds ROU_FILE,
rem                    ROU_FORMAT, ROUTE_FILE and HUB_MAP in its environment)   none
rem   ROUTE_TOOLS      the folder of the programs      the top folder of the zip
rem                                                    (two above this file), then PATH
rem
rem Exit codes, those of the Linux script: 0 the routes were rebuilt (changed or not);
rem 1 a setting is unusable or no nodelist was found; 2 varnholt (or tar) failed;
rem 3 tansel failed; 4 drevik could not compare (or its report was empty); 6 another
rem run holds the lock; 7 rou failed (export or check); 8 the new files could not be
rem put in place; 9 a program was not found; 10 the nodelist is empty; 11 it is not a
rem nodelist; 12 its CRC does not match; 13 the map is empty or shrank too much;
rem 14 tansel said that its configuration is wrong; 15 the route file's routings or the
rem include's statements shrank too much; 16 rou check found a route the tosser would
rem refuse or that decides nothing; 17 AFTER_CHANGE failed (the new files are in place;
rem it is run again the next night); 18 a nodelist file newer than the list it would
rem use cannot be used; 19 the nodelist's last line is cut short. (5, 20, 21 and the
rem signals' codes are the Linux script's alone: it mails, has a time limit and
rem refuses planted links.) With any code but 0 and 17 the files of yesterday stay as
rem they were. Errors are also written to standard error.
rem
rem Schedule it every night at 04:30, whether the user is logged on or not, from a
rem command prompt run as administrator (it asks for the password of the user):
rem   schtasks /create /tn "route nightly" /sc daily /st 04:30 /ru ftn /rp * /tr "C:\ftn\routing\nightly.cmd"
rem or in the Task Scheduler (taskschd.msc: Create Task, General: "Run whether user is
rem logged on or not", Triggers: Daily 04:30, Actions: Start a program). Run it as the
rem user who owns the routing folder; the task's "Last Run Result" is the exit code (0x1
rem for 1 and so on).
setlocal EnableExtensions DisableDelayedExpansion

if not defined ROUTE_CONFIG set "ROUTE_CONFIG=C:\ftn\routing\tansel.cfg"
if not defined NODELIST_DIR set "NODELIST_DIR=C:\ftn\nodelist"
if not defined NODELIST_NAME set "NODELIST_NAME=NODELIST"
if not defined NODEDIFF_NAME set "NODEDIFF_NAME=NODEDIFF"
if not defined MASKS set "MASKS=2:*"
if not defined MAX_SHRINK set "MAX_SHRINK=20"
if not defined HUB_MAP set "HUB_MAP=hubs.rou"
if not defined LOG set "LOG=nightly.log"
if not defined CHANGES_LOG set "CHANGES_LOG=route-changes.log"
if not defined LOG_MAX_KB set "LOG_MAX_KB=1024"
if not defined ROU_FILE set "ROU_FILE=routes.inc"
if not defined ROUTE_TOOLS for %%d in ("%~dp0..\..") do set "ROUTE_TOOLS=%%~fd"
set "PATH=%ROUTE_TOOLS%;%PATH%"
set "helper=%~dp0nightly.js"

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
call :keep_small "%LOG%"
call :keep_small "%CHANGES_LOG%"

rem What a stopped run left: a journal marks a set staged whole, whose moves are
rem finished; any staging folder then left is removed.
if exist "nightly.journal" (
  for /f "usebackq tokens=1,* delims=|" %%a in ("nightly.journal") do (
    if exist "%%a" move /y "%%a" "%%b" >nul
  )
  del "nightly.journal"
  call :log "finished putting in place the set of a run that was stopped"
)
set "stage=.nightly"
if exist "%stage%\" (
  rd /s /q "%stage%"
  call :log "removed %stage%, left by a run that was stopped"
)
mkdir "%stage%"
if errorlevel 1 (
  call :fail "cannot make the staging folder %config_dir%%stage%"
  exit /b 8
)

for %%p in (varnholt.exe tansel.exe drevik.exe cscript.exe) do (
  if "%%~$PATH:p"=="" (
    call :fail "%%p not found in %ROUTE_TOOLS% or on PATH"
    exit /b 9
  )
)
if defined ROU_FORMAT for %%p in (rou.exe) do (
  if "%%~$PATH:p"=="" (
    call :fail "%%p not found in %ROUTE_TOOLS% or on PATH"
    exit /b 9
  )
)
if not defined ROU_FORMAT if defined TOSSER_CONFIG (
  call :fail "TOSSER_CONFIG is checked against rou's include: it needs ROU_FORMAT"
  exit /b 1
)
if defined TOSSER_CONFIG if /i "%ROU_FORMAT%"=="json" (
  call :fail "TOSSER_CONFIG is a tosser's configuration: ROU_FORMAT=json has none"
  exit /b 1
)
if defined TOSSER_CONFIG if /i "%ROU_FORMAT%"=="mystic" (
  call :fail "TOSSER_CONFIG: rou check cannot read Mystic's echomail nodes (a binary data file): ROU_FORMAT=mystic takes none"
  exit /b 1
)
if not defined ROU_FORMAT if defined AFTER_CHANGE (
  call :fail "AFTER_CHANGE runs when rou's include changed: it needs ROU_FORMAT"
  exit /b 1
)
set "network_option="
if /i "%ROU_FORMAT%"=="enigma" (
  if not defined ROU_NETWORK (
    call :fail "ROU_FORMAT=enigma needs ROU_NETWORK, the network of its routes (a key of messageNetworks.ftn.networks)"
    exit /b 1
  )
  set network_option=--network "%ROU_NETWORK%"
) else if defined ROU_NETWORK (
  call :fail "ROU_NETWORK is the network of ENiGMA's routes: it goes with ROU_FORMAT=enigma"
  exit /b 1
)
set /a "shrink_check=MAX_SHRINK" 2>nul
if not "%shrink_check%"=="%MAX_SHRINK%" (
  call :fail "MAX_SHRINK is not a number of percent: %MAX_SHRINK%"
  exit /b 1
)
if %MAX_SHRINK% GTR 100 (
  call :fail "MAX_SHRINK is more than 100 percent: %MAX_SHRINK%"
  exit /b 1
)

rem The route and tree files are the ones the configuration's last "writefile" and
rem "treefile" lines name, the main address its first "mainaka" (keywords in any letter
rem case; ";" begins a comment line).
set "config_aka="
for /f "usebackq tokens=1,2 delims=	 " %%a in ("%config%") do (
  if /i "%%a"=="writefile" set "config_route=%%b"
  if /i "%%a"=="treefile" set "config_tree=%%b"
  if /i "%%a"=="mainaka" if not defined config_aka set "config_aka=%%b"
)
if not defined ROUTE_FILE set "ROUTE_FILE=%config_route%"
if not defined TREE_FILE set "TREE_FILE=%config_tree%"
if not defined ROUTE_FILE (
  call :fail "%config% names no route file (writefile)"
  exit /b 1
)
if defined ROU_FORMAT if not defined ROU_AKA set "ROU_AKA=%config_aka%"
if defined ROU_FORMAT if not defined ROU_AKA (
  call :fail "%config% names no main address (mainaka) for rou --aka"
  exit /b 1
)
if defined TOSSER_CONFIG if not exist "%TOSSER_CONFIG%" (
  call :fail "no tosser configuration %TOSSER_CONFIG% (TOSSER_CONFIG)"
  exit /b 1
)

rem 1. The newest nodelist file, and any newer one that cannot be used.
dir /b /a-d "%NODELIST_DIR%" >"%stage%\names" 2>nul
call :helper nodelists "%stage%\names" "%NODELIST_DIR%" "%NODELIST_NAME%" "%NODEDIFF_NAME%" >"%stage%\nodelists"
set "code=%errorlevel%"
set "newest="
set /p newest=<"%stage%\nodelists"
if "%code%"=="18" goto newer_unusable
if not "%code%"=="0" (
  call :fail "no %NODELIST_NAME%.ddd or %NODELIST_NAME%.Zdd in %NODELIST_DIR%"
  exit /b 1
)
call :log "nodelist %NODELIST_DIR%\%newest%, masks %MASKS%"
set "list=%NODELIST_DIR%\%newest%"
set "ext=%newest:~-3%"
if /i not "%ext:~0,1%"=="z" goto check_list
for %%p in (tar.exe) do if "%%~$PATH:p"=="" (
  call :fail "tar not found: it unpacks %list%"
  exit /b 9
)
tar -tf "%list%" >"%stage%\members" 2>>"%LOG%"
if errorlevel 1 (
  call :kept
  call :fail "tar cannot read %list%; %kept%"
  exit /b 2
)
call :helper members "%stage%\members" "%NODELIST_NAME%" >"%stage%\lists"
set "lists=0"
for /f "usebackq delims=" %%m in ("%stage%\lists") do (
  set /a "lists+=1"
  set "member=%%m"
)
if "%lists%"=="0" (
  call :kept
  call :fail "%list% holds no list %NODELIST_NAME%.ddd; %kept%"
  exit /b 18
)
if not "%lists%"=="1" (
  call :kept
  call :names "%stage%\lists"
  call :fail "%list% holds more than one list: %names%; this script takes an archive of one list; %kept%"
  exit /b 18
)
mkdir "%stage%\unpacked"
tar -xf "%list%" -C "%stage%\unpacked" "%member%" >>"%LOG%" 2>&1
if errorlevel 1 (
  call :kept
  call :fail "tar -xf %list% failed; %kept%"
  exit /b 2
)
set "list=%stage%\unpacked\%member%"

rem 2. Is it a nodelist, whole, and its CRC the header's?
:check_list
call :helper check "%list%" >"%stage%\check"
set "code=%errorlevel%"
call :kept
if "%code%"=="0" goto make_map
if "%code%"=="10" (
  call :fail "%NODELIST_DIR%\%newest% is an empty file, no nodelist; %kept%"
  exit /b 10
)
if "%code%"=="11" (
  call :fail "%NODELIST_DIR%\%newest% is no nodelist: its first line is not a nodelist header; %kept%"
  exit /b 11
)
if "%code%"=="19" (
  call :fail "%NODELIST_DIR%\%newest% is cut short: its last line ends without a line end (a transfer or an unpacking that broke off?); %kept%"
  exit /b 19
)
if "%code%"=="12" (
  for /f "usebackq tokens=1,2" %%h in ("%stage%\check") do (
    call :fail "%NODELIST_DIR%\%newest% is damaged: its CRC is %%h, its header says %%i; %kept%"
  )
  exit /b 12
)
call :fail "the nodelist %list% could not be read (nightly.js ended with %code%); %kept%"
exit /b 2

rem 3. The hub map. The file name is glued to -o: "-o name" would read name as the
rem nodelist.
:make_map
varnholt -q %VARNHOLT_OPTIONS% "-o%stage%\map" "%list%" %MASKS% >>"%LOG%" 2>&1
set "code=%errorlevel%"
if not "%code%"=="0" (
  call :fail "varnholt failed (exit code %code%); %kept%"
  exit /b 2
)
call :count entries "%stage%\map"
set "new_entries=%count%"
if "%new_entries%"=="0" (
  call :fail "the map of %NODELIST_DIR%\%newest% is empty: the masks %MASKS% pick no net of it; %kept%"
  exit /b 13
)
if not exist "%HUB_MAP%" goto map_made
call :count entries "%HUB_MAP%"
call :shrank %new_entries% %count%
if "%shrank%"=="1" (
  set "msg=the map of %NODELIST_DIR%\%newest% has %new_entries% entries, yesterday's %count%: it shrank by more than %MAX_SHRINK%%%; %kept%"
  call :fail_msg
  exit /b 13
)
:map_made
call :log "map of %new_entries% entries made"

rem 4. The routes, from a copy of the configuration that writes into the staging folder
rem and reads the new map from there.
call :helper config "%config%" "%stage%" "%HUB_MAP%" "%stage%\%config%" >"%stage%\config.out"
if errorlevel 1 (
  call :fail "%config% does not read the hub map (readfile %HUB_MAP%)"
  exit /b 1
)
tansel "%stage%\%config%" >"%stage%\tansel.out" 2>&1
set "code=%errorlevel%"
type "%stage%\tansel.out" >>"%LOG%"
if "%code%"=="0" goto tansel_ended
set "quote="
call :helper quote "%stage%\tansel.out" error >"%stage%\quote"
set /p quote=<"%stage%\quote"
if defined quote set "quote=: %quote%"
set "msg=tansel failed (exit code %code%)%quote%; %kept%"
call :fail_msg
exit /b 3
:tansel_ended
call :helper quote "%stage%\tansel.out" wrong >"%stage%\quote"
if errorlevel 1 goto routes_made
set /p quote=<"%stage%\quote"
set "msg=tansel says that %config% is wrong: %quote%; %kept%"
call :fail_msg
exit /b 14
:routes_made

rem The route file's routings against yesterday's.
set "yesterday="
if exist "%ROUTE_FILE%" set "yesterday=%ROUTE_FILE%"
call :count entries "%stage%\routes"
set "new_routings=%count%"
if not defined yesterday goto include
call :count entries "%ROUTE_FILE%"
call :shrank %new_routings% %count%
if "%shrank%"=="1" (
  set "msg=the new route file has %new_routings% routings, yesterday's %ROUTE_FILE% %count%: it shrank by more than %MAX_SHRINK%%%; %kept%"
  call :fail_msg
  exit /b 15
)

rem 5. The tosser's include file, kept only when it differs from the one in place, and
rem rou check of the new routes against the tosser's configuration.
:include
set "rou_changed=0"
if not defined ROU_FORMAT goto compare
rou export --to %ROU_FORMAT% --aka %ROU_AKA% %network_option% "%stage%\routes" -o "%stage%\include" 2>>"%LOG%"
set "code=%errorlevel%"
if not "%code%"=="0" (
  call :fail "rou export --to %ROU_FORMAT% failed (exit code %code%); %kept%"
  exit /b 7
)
call :helper same "%stage%\include" "%ROU_FILE%" >nul
if errorlevel 1 set "rou_changed=1"
if "%rou_changed%"=="0" goto check_routes
if not exist "%ROU_FILE%" goto check_routes
call :count statements "%stage%\include" %ROU_FORMAT%
set "new_statements=%count%"
call :count statements "%ROU_FILE%" %ROU_FORMAT%
call :shrank %new_statements% %count%
if "%shrank%"=="1" (
  set "msg=the new %ROU_FILE% has %new_statements% statements, yesterday's %count%: it shrank by more than %MAX_SHRINK%%%; %kept%"
  call :fail_msg
  exit /b 15
)
:check_routes
if not defined TOSSER_CONFIG goto compare
set "include_option="
for %%i in ("%ROU_FILE%") do set "include_path=%%~fi"
if /i "%ROU_FORMAT%"=="hpt" set include_option=--include "%include_path%"
rou check --aka %ROU_AKA% --%ROU_FORMAT% "%TOSSER_CONFIG%" %include_option% "%stage%\routes" >"%stage%\findings" 2>"%stage%\check.err"
set "code=%errorlevel%"
type "%stage%\check.err" >>"%LOG%"
if "%code%"=="0" (
  call :log "rou check: %TOSSER_CONFIG% takes the new routes"
  goto compare
)
if not "%code%"=="1" (
  call :fail "rou check failed (exit code %code%); %kept%"
  type "%stage%\check.err" 1>&2
  exit /b 7
)
call :fail "rou check found routes that %TOSSER_CONFIG% would refuse or that decide nothing; %kept%:"
call :helper replace "%stage%\findings" "%stage%\routes" "tonight's %ROUTE_FILE%" >"%stage%\findings.text"
type "%stage%\findings.text" >>"%LOG%"
type "%stage%\findings.text" 1>&2
exit /b 16

rem 6. What changed since yesterday.
:compare
if not defined yesterday (
  call :log "first run: no route file of yesterday to compare with"
  goto put_in_place
)
drevik "%ROUTE_FILE%" "%stage%\routes" >"%stage%\report" 2>>"%LOG%"
set "code=%errorlevel%"
if "%code%"=="0" (
  call :log "routes unchanged"
  goto put_in_place
)
for %%s in ("%stage%\report") do set "report_size=%%~zs"
if not "%code%"=="1" goto drevik_failed
if "%report_size%"=="0" goto drevik_failed
>>"%CHANGES_LOG%" echo --- %date% %time%, from %newest%
type "%stage%\report" >>"%CHANGES_LOG%"
call :log "routes changed: report appended to %CHANGES_LOG%"
goto put_in_place
:drevik_failed
call :fail "drevik failed (exit code %code%): no report of what changed; %kept%"
exit /b 4

rem 7. The day's set in place: the journal lists its moves ("staged|name"); once it
rem has its name, the set is complete, and its moves are made by this run or the next.
:put_in_place
set "journal=%stage%\journal"
type nul >"%journal%"
set "placed=%HUB_MAP% %ROUTE_FILE%"
>>"%journal%" echo %stage%\map^|%HUB_MAP%
>>"%journal%" echo %stage%\routes^|%ROUTE_FILE%
if not defined TREE_FILE goto no_tree
if not exist "%stage%\tree" goto no_tree
>>"%journal%" echo %stage%\tree^|%TREE_FILE%
set "placed=%placed% %TREE_FILE%"
:no_tree
if "%rou_changed%"=="0" goto no_include
>>"%journal%" echo %stage%\include^|%ROU_FILE%
set "placed=%placed% %ROU_FILE%"
:no_include
if not defined yesterday goto no_old
copy /y "%ROUTE_FILE%" "%stage%\old" >nul
if errorlevel 1 goto not_in_place
>>"%journal%" echo %stage%\old^|%ROUTE_FILE%.old
set "placed=%placed% %ROUTE_FILE%.old"
:no_old
if not defined AFTER_CHANGE goto no_owed
if "%rou_changed%"=="0" goto no_owed
>"%stage%\owed" echo AFTER_CHANGE is owed for %ROU_FILE% of %newest%
>>"%journal%" echo %stage%\owed^|nightly.after-change
set "placed=%placed% nightly.after-change"
:no_owed
move /y "%journal%" "nightly.journal" >nul
if errorlevel 1 goto not_in_place
for /f "usebackq tokens=1,* delims=|" %%a in ("nightly.journal") do (
  move /y "%%a" "%%b" >nul
  if errorlevel 1 goto partly_in_place
)
del "nightly.journal"
rd /s /q "%stage%"
call :log "%placed% put in place"
if not defined ROU_FORMAT goto after_change
if "%rou_changed%"=="1" (
  call :log "%ROU_FILE% changed (%ROU_FORMAT%)"
) else (
  call :log "%ROU_FILE% unchanged"
)

rem 8. AFTER_CHANGE, while it is owed.
:after_change
if not defined AFTER_CHANGE (
  if exist "nightly.after-change" del "nightly.after-change"
  exit /b 0
)
if not exist "nightly.after-change" (
  call :log "AFTER_CHANGE not run: %ROU_FILE% unchanged"
  exit /b 0
)
set "msg=AFTER_CHANGE: %AFTER_CHANGE%"
call :log_msg
cmd /c "%AFTER_CHANGE%" >>"%LOG%" 2>&1
set "code=%errorlevel%"
if "%code%"=="0" (
  del "nightly.after-change"
  call :log "AFTER_CHANGE done"
  exit /b 0
)
set "msg=AFTER_CHANGE failed (exit code %code%): %AFTER_CHANGE%; the new set is in place, and the next run runs AFTER_CHANGE again"
call :fail_msg
exit /b 17

:not_in_place
call :fail "the new files could not be put in place; %kept%"
exit /b 8
:partly_in_place
call :fail "the new files could be put in place only in part: nightly.journal stays, and the next run finishes it"
exit /b 8

:newer_unusable
call :kept
set "text="
for /f "usebackq skip=1 delims=" %%u in ("%stage%\nodelists") do call :append_text "%%u"
if not defined newest set "newest=any list"
call :fail "a nodelist file newer than %newest% cannot be used: %text%%kept%"
exit /b 18

rem --- Helpers -------------------------------------------------------------------------

rem The helper script, its output on standard output, its exit code as errorlevel.
:helper
cscript //nologo "%helper%" %*
exit /b %errorlevel%

rem count KIND FILE [FORMAT]: the routed addresses (entries) or the statements of FILE.
:count
set "count=0"
call :helper %* >"%stage%\count"
set /p count=<"%stage%\count"
exit /b 0

rem shrank NEW OLD: shrank=1 when NEW is less than (100 - MAX_SHRINK)% of OLD.
:shrank
set "shrank=0"
set /a "new_share=%~1 * 100, old_share=%~2 * (100 - MAX_SHRINK)"
if %new_share% LSS %old_share% set "shrank=1"
exit /b 0

rem kept: "yesterday's NAME... kept" for every file of the set there is, or that there
rem is none on the first run.
:kept
set "kept="
for %%f in ("%HUB_MAP%" "%ROUTE_FILE%" "%TREE_FILE%") do (
  if not "%%~f"=="" if exist "%%~f" call :kept_name "%%~f"
)
if defined ROU_FORMAT if exist "%ROU_FILE%" call :kept_name "%ROU_FILE%"
if exist "%ROUTE_FILE%.old" call :kept_name "%ROUTE_FILE%.old"
if defined kept (
  set "kept=yesterday's %kept% kept"
) else (
  set "kept=first run: there is no file of yesterday to keep"
)
exit /b 0
:kept_name
if defined kept (set "kept=%kept% %~1") else set "kept=%~1"
exit /b 0

rem names FILE: the lines of FILE, blank apart, in names.
:names
set "names="
for /f "usebackq delims=" %%n in ("%~1") do call :append_name "%%n"
exit /b 0
:append_name
if defined names (set "names=%names% %~1") else set "names=%~1"
exit /b 0
:append_text
set "text=%text%%~1; "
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
rem log_msg: logs the text in msg, which may hold any character.
:log_msg
setlocal EnableDelayedExpansion
>>"!LOG!" echo !date! !time! nightly: !msg!
endlocal
exit /b 0

:fail
set "msg=%~1"
rem fail_msg: the message in msg, which may hold quotes and percent signs.
:fail_msg
setlocal EnableDelayedExpansion
>>"!LOG!" echo !date! !time! nightly: !msg!
echo nightly: !msg! 1>&2
endlocal
exit /b 0
