@echo off
rem SPDX-License-Identifier: MIT
rem Writes a hub routing map from the sample nodelist and shows it, then compares it with
rem a map of every net (the tools meet through route files).
rem Usage: run.cmd [folder]: runs in a copy of the examples in the folder (by default
rem %USERPROFILE%\route-tools-examples). cmd passes * and ? to a program as they are
rem typed, and the programs do not expand them: the masks need no quotes here.
setlocal
call "%~dp0..\steps.cmd" begin varnholt "%~1"
if errorlevel 1 exit /b 2

set "cmd=varnholt -0 -ohubs.rou NODELIST.001 2:24* -2:2401 3:7??"
call "%~dp0..\steps.cmd" step 0
set "cmd=type hubs.rou"
call "%~dp0..\steps.cmd" step 0
rem -q leaves the banner: it is printed before the options are read.
set "cmd=varnholt -q NODELIST.001 all:all >every.rou"
call "%~dp0..\steps.cmd" step 0
set "cmd=type every.rou"
call "%~dp0..\steps.cmd" step 0
rem Exit code 1: the two maps differ.
set "cmd=drevik hubs.rou every.rou"
call "%~dp0..\steps.cmd" step 1
exit /b %steps_failed%
