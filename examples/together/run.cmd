@echo off
rem SPDX-License-Identifier: MIT
rem The three tools meet through route files: varnholt writes a hub map from the sample
rem nodelist of ..\varnholt, tansel loads it with "readfile" and writes the reduced route
rem file, and drevik compares the two.
rem Usage: run.cmd [folder]: runs in a copy of the examples in the folder (by default
rem %USERPROFILE%\route-tools-examples).
setlocal
call "%~dp0..\steps.cmd" begin together "%~1"
if errorlevel 1 exit /b 2

set "cmd=varnholt -q -ohubs.rou ..\varnholt\NODELIST.001 2:24*"
call "%~dp0..\steps.cmd" step 0
set "cmd=type hubs.rou"
call "%~dp0..\steps.cmd" step 0
set "cmd=type tansel.cfg"
call "%~dp0..\steps.cmd" step 0
set "cmd=tansel tansel.cfg"
call "%~dp0..\steps.cmd" step 0
set "cmd=type routes.rou"
call "%~dp0..\steps.cmd" step 0
set "cmd=type routes.tre"
call "%~dp0..\steps.cmd" step 0
rem Exit code 1: the reduced file adds the root's line for its three direct links.
set "cmd=drevik hubs.rou routes.rou"
call "%~dp0..\steps.cmd" step 1
exit /b %steps_failed%
