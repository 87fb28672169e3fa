@echo off
rem SPDX-License-Identifier: MIT
rem Called by every examples\*\run.cmd, as steps.sh is sourced by the bash scripts:
rem
rem   call steps.cmd begin NAME [FOLDER]
rem     copies all the examples side by side into FOLDER (by default
rem     %USERPROFILE%\route-tools-examples), a folder the user can write, goes to its
rem     NAME folder and puts the programs of this zip first on PATH;
rem   set "cmd=COMMAND" and call steps.cmd step CODE
rem     prints "$ COMMAND", runs it, prints "(exit code N)" and marks the run failed
rem     (steps_failed=1) when N is not CODE (drevik's 1, "differences found", is
rem     expected where it is).
rem
rem The programs are those two folders above this file (the top folder of the zip).
goto %~1

:begin
set "steps_failed=0"
for %%d in ("%~dp0..") do set "PATH=%%~fd;%PATH%"
set "examples_to=%~3"
if "%examples_to%"=="" set "examples_to=%USERPROFILE%\route-tools-examples"
if not exist "%examples_to%\" mkdir "%examples_to%"
if not exist "%examples_to%\" (
  echo *** cannot make the folder %examples_to%
  exit /b 2
)
xcopy "%~dp0*" "%examples_to%\" /e /i /q /y >nul
if errorlevel 1 (
  echo *** cannot copy the examples into %examples_to%
  exit /b 2
)
cd /d "%examples_to%\%~2"
exit /b 0

:step
setlocal EnableDelayedExpansion
echo $ !cmd!
%cmd%
set "code=!errorlevel!"
echo (exit code !code!)
if "!code!"=="%~2" (
  endlocal
  exit /b 0
)
echo *** expected exit code %~2
endlocal & set "steps_failed=1"
exit /b 0
