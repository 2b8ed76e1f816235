@echo off
rem Registers the DLLs of this folder with the regsvr32 of their bitness: x86\ always, x64\ on
rem 64-bit Windows. The registration records where the DLLs are: put the folder where it stays.
rem   install.cmd          for every user of the machine (from an administrator prompt)
rem   install.cmd /user    for the current user only (no administrator rights needed)
setlocal
set "options="
if /i "%~1"=="/user" set "options=/n /i:user"
if not "%~1"=="" if not defined options goto usage
if not "%~2"=="" goto usage
call "%~dp0uninstall.cmd" --locate
set failed=0
call :register "%regsvr32_x86%" x86\plenq_zorvik.dll
call :register "%regsvr32_x86%" x86\zorvikRes.dll
if defined regsvr32_x64 call :register "%regsvr32_x64%" x64\plenq_zorvik.dll
if defined regsvr32_x64 call :register "%regsvr32_x64%" x64\zorvikRes.dll
if %failed%==0 echo install.cmd: done. Test with check.vbs.
exit /b %failed%

:register
"%~1" /s %options% "%~dp0%~2"
if errorlevel 1 (
  echo install.cmd: registering %~2 failed ^(error %errorlevel%^)
  set failed=1
) else (
  echo install.cmd: registered %~2
)
exit /b 0

:usage
echo usage: install.cmd [/user]
exit /b 2
