@echo off
rem SPDX-License-Identifier: MIT
rem Runs every example and shows each command, what it printed and its exit code.
rem Usage: run-all.cmd [folder]: the examples run in a copy of this folder made in the
rem folder (by default %USERPROFILE%\route-tools-examples); exit code 1 when one failed.
setlocal
set "status=0"
for %%e in (drevik tansel varnholt together rou cron) do call :example %%e "%~1"
exit /b %status%

:example
echo === %1
call "%~dp0%1\run.cmd" "%~2"
if errorlevel 1 (
  echo *** examples\%1 failed
  set "status=1"
)
echo.
exit /b 0
