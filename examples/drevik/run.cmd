@echo off
rem SPDX-License-Identifier: MIT
rem Compares last week's route file with this week's, then a file with itself.
rem Usage: run.cmd [folder]: runs in a copy of the examples in the folder (by default
rem %USERPROFILE%\route-tools-examples), so that it runs from any folder, also from a
rem zip unpacked where the user may not write. The console texts are code page 437:
rem "chcp 437" first shows the square 0xFE of drevik's lines as it is meant.
setlocal
call "%~dp0..\steps.cmd" begin drevik "%~1"
if errorlevel 1 exit /b 2

set "cmd=type old.rou"
call "%~dp0..\steps.cmd" step 0
set "cmd=type new.rou"
call "%~dp0..\steps.cmd" step 0
rem Exit code 1: differences were reported.
set "cmd=drevik old.rou new.rou"
call "%~dp0..\steps.cmd" step 1
rem Exit code 0: the files route alike; the report is one empty line.
set "cmd=drevik old.rou old.rou"
call "%~dp0..\steps.cmd" step 0
exit /b %steps_failed%
