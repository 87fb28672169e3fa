@echo off
rem SPDX-License-Identifier: MIT
rem Two nights of nightly.cmd, in a folder demo made in a copy of the examples: the first
rem night builds the map and the routes from the sample nodelist; on the second night a
rem newer list has arrived in which one node left its hub, and the report of what changed
rem is logged.
rem Usage: run.cmd [folder]: runs in a copy of the examples in the folder (by default
rem %USERPROFILE%\route-tools-examples).
setlocal
call "%~dp0..\steps.cmd" begin cron "%~1"
if errorlevel 1 exit /b 2

rem demo\nodelist is where the nodelists arrive; demo\routing holds tansel.cfg and what
rem the nightly script writes.
set "cmd=if exist demo rd /s /q demo"
call "%~dp0..\steps.cmd" step 0
set "cmd=mkdir demo\nodelist demo\routing"
call "%~dp0..\steps.cmd" step 0
set "cmd=copy tansel.cfg demo\routing\"
call "%~dp0..\steps.cmd" step 0
set "cmd=copy ..\varnholt\NODELIST.001 demo\nodelist\"
call "%~dp0..\steps.cmd" step 0
set "ROUTE_CONFIG=demo\routing\tansel.cfg"
set "NODELIST_DIR=demo\nodelist"
set "MASKS=2:24*"
set "cmd=cmd /c nightly.cmd"

rem The first night: no route file of yesterday, so nothing is compared.
call "%~dp0..\steps.cmd" step 0
set "cmd=dir /b demo\routing"
call "%~dp0..\steps.cmd" step 0
set "cmd=type demo\routing\routes.rou"
call "%~dp0..\steps.cmd" step 0

rem The next day's list, NODELIST.002 beside this script: node 2:2400/103 is gone. It
rem arrives now (type makes a new file, where copy would keep the time of the file it
rem copies), so it is the newer.
set "cmd=type NODELIST.002 >demo\nodelist\NODELIST.002"
call "%~dp0..\steps.cmd" step 0
set "cmd=cmd /c nightly.cmd"
call "%~dp0..\steps.cmd" step 0
set "cmd=dir /b demo\routing"
call "%~dp0..\steps.cmd" step 0
set "cmd=type demo\routing\route-changes.log"
call "%~dp0..\steps.cmd" step 0
set "cmd=type demo\routing\nightly.log"
call "%~dp0..\steps.cmd" step 0
exit /b %steps_failed%
