@echo off
rem SPDX-License-Identifier: MIT
rem The whole chain up to the tosser: varnholt writes a hub map from the sample nodelist
rem of ..\varnholt, tansel reduces it to the routes of 2:2400/1, and rou writes those
rem routes as hpt's include file, as CrashMail's ROUTE lines, as the statements of
rem SBBSecho, fidogate, Squish, ENiGMA and Mystic, and as JSON, and tells where the mail
rem for a few addresses goes.
rem Usage: run.cmd [folder]: runs in a copy of the examples in the folder (by default
rem %USERPROFILE%\route-tools-examples).
setlocal
call "%~dp0..\steps.cmd" begin rou "%~1"
if errorlevel 1 exit /b 2

set "cmd=varnholt -q -ohubs.rou ..\varnholt\NODELIST.001 2:24*"
call "%~dp0..\steps.cmd" step 0
set "cmd=type tansel.cfg"
call "%~dp0..\steps.cmd" step 0
set "cmd=tansel tansel.cfg >nul"
call "%~dp0..\steps.cmd" step 0
set "cmd=type routes.rou"
call "%~dp0..\steps.cmd" step 0
rem The include file replaces yesterday's only when it is complete.
set "cmd=rou export --to hpt --aka 2:2400/1 routes.rou -o routes.inc"
call "%~dp0..\steps.cmd" step 0
set "cmd=type routes.inc"
call "%~dp0..\steps.cmd" step 0
set "cmd=rou export --to crashmail --aka 2:2400/1 routes.rou"
call "%~dp0..\steps.cmd" step 0
rem SBBSecho's [node:] sections, to paste at the end of sbbsecho.ini (standard error
rem says that the own points' mail goes to their boss, this system).
set "cmd=rou export --to sbbsecho --aka 2:2400/1 routes.rou"
call "%~dp0..\steps.cmd" step 0
rem The NetMail part of fidogate's routing file, and Squish's route.cfg.
set "cmd=rou export --to fidogate --aka 2:2400/1 routes.rou"
call "%~dp0..\steps.cmd" step 0
set "cmd=rou export --to squish --aka 2:2400/1 routes.rou"
call "%~dp0..\steps.cmd" step 0
rem ENiGMA's routes for config.hjson's includes, each route of the network fidonet.
set "cmd=rou export --to enigma --network fidonet --aka 2:2400/1 routes.rou"
call "%~dp0..\steps.cmd" step 0
rem The Route Info field to type into each echomail node of Mystic.
set "cmd=rou export --to mystic --aka 2:2400/1 routes.rou"
call "%~dp0..\steps.cmd" step 0
set "cmd=rou export --to json --aka 2:2400/1 routes.rou"
call "%~dp0..\steps.cmd" step 0
rem A node behind a hub, one of its points, a direct link, a point of the own system,
rem and an address no route covers: exit code 1 says that one is not routed.
set "cmd=rou explain --aka 2:2400/1 routes.rou 2:2400/101 2:2400/101.7 2:2400/200 2:2400/1.5 2:5020/1"
call "%~dp0..\steps.cmd" step 1
set "cmd=rou explain --all --aka 2:2400/1 routes.rou"
call "%~dp0..\steps.cmd" step 0
exit /b %steps_failed%
