@echo off
rem PLOSKVIN started by a double click in Explorer. The program runs in this folder, where
rem the grid file PLOSKVIN_min1x1.grd belongs, and the window stays open once the run has
rem ended until a key is pressed, so that the warnings and any error can be read.
pushd "%~dp0"
ploskvin.exe
set PLOSKVIN_STATUS=%ERRORLEVEL%
popd
pause
exit /b %PLOSKVIN_STATUS%
