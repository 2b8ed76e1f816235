@echo off
rem Removes the registration install.cmd made, for the DLLs of this folder.
rem   uninstall.cmd          the registration for every user (from an administrator prompt)
rem   uninstall.cmd /user    the current user's registration
if "%~1"=="--locate" goto locate
setlocal
set "options="
if /i "%~1"=="/user" set "options=/n /i:user"
if not "%~1"=="" if not defined options goto usage
if not "%~2"=="" goto usage
call :locate
set failed=0
if defined regsvr32_x64 call :unregister "%regsvr32_x64%" x64\zorvikRes.dll
if defined regsvr32_x64 call :unregister "%regsvr32_x64%" x64\plenq_zorvik.dll
call :unregister "%regsvr32_x86%" x86\zorvikRes.dll
call :unregister "%regsvr32_x86%" x86\plenq_zorvik.dll
if %failed%==0 echo uninstall.cmd: done.
exit /b %failed%

:unregister
"%~1" /s /u %options% "%~dp0%~2"
if errorlevel 1 (
  echo uninstall.cmd: unregistering %~2 failed ^(error %errorlevel%^)
  set failed=1
) else (
  echo uninstall.cmd: unregistered %~2
)
exit /b 0

rem Sets regsvr32_x86 and, on 64-bit Windows, regsvr32_x64. There System32 holds the 64-bit
rem tools and SysWOW64 the 32-bit ones; a 32-bit prompt sees the 64-bit System32 as Sysnative.
:locate
set "regsvr32_x86=%SystemRoot%\System32\regsvr32.exe"
set "regsvr32_x64="
if not exist "%SystemRoot%\SysWOW64\regsvr32.exe" exit /b 0
set "regsvr32_x86=%SystemRoot%\SysWOW64\regsvr32.exe"
set "regsvr32_x64=%SystemRoot%\System32\regsvr32.exe"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "regsvr32_x64=%SystemRoot%\Sysnative\regsvr32.exe"
exit /b 0

:usage
echo usage: uninstall.cmd [/user]
exit /b 2
