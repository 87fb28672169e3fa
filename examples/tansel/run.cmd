@echo off
rem SPDX-License-Identifier: MIT
rem Preprocesses the route files named in tansel.cfg and shows what it wrote.
rem Usage: run.cmd [folder]: runs in a copy of the examples in the folder (by default
rem %USERPROFILE%\route-tools-examples). The console texts and the tree file are code
rem page 437: "chcp 437" first shows them as they are meant. tansel takes the names in
rem tansel.cfg from the current folder, which is the copy of this one.
setlocal
call "%~dp0..\steps.cmd" begin tansel "%~1"
if errorlevel 1 exit /b 2

set "cmd=type tansel.cfg"
call "%~dp0..\steps.cmd" step 0
set "cmd=tansel tansel.cfg"
call "%~dp0..\steps.cmd" step 0
set "cmd=type routes.rou"
call "%~dp0..\steps.cmd" step 0
set "cmd=type routes.tre"
call "%~dp0..\steps.cmd" step 0
exit /b %steps_failed%
