' Starts the stand-in local service (tests/fixtures/desk_service.py) in place of the real
' service, the way the installer's start script would, for kestal-app.exe running under Wine.
' kestal-start.ini beside this file, written by tools/run/prepare-run.sh, says where Python
' and the stand-in are on the Linux side. The stand-in itself reads the port from kestal.toml
' (9091 without one) and finds the local key as the real service would. Arguments given to
' this script are passed on to the stand-in.
Option Explicit

Dim fso, shell, here, settings, python, serviceDir, extra, i

Set fso = CreateObject("Scripting.FileSystemObject")
Set shell = CreateObject("WScript.Shell")
here = fso.GetParentFolderName(WScript.ScriptFullName)
Set settings = ReadSettings(fso.BuildPath(here, "kestal-start.ini"))
python = Setting("python", "/usr/bin/python3")
serviceDir = Setting("service_dir", "")
If serviceDir = "" Then WScript.Quit 2

extra = ""
For i = 0 To WScript.Arguments.Count - 1
  extra = extra & " " & WScript.Arguments(i)
Next

' Wine's "start /unix" hands quoted arguments on with their quotes, so the stand-in's folder,
' which may hold spaces, travels in PYTHONPATH, set by cmd for the Linux program it starts.
shell.Run "cmd /c set ""PYTHONPATH=" & serviceDir & """&& start /unix " & python & _
  " -B -m desk_service serve --wine --exit-on-quit --exit-when-idle 60" & extra, 0, False

Function ReadSettings(path)
  Dim found, stream, line, at
  Set found = CreateObject("Scripting.Dictionary")
  If fso.FileExists(path) Then
    Set stream = fso.OpenTextFile(path, 1)
    Do While Not stream.AtEndOfStream
      line = Trim(Replace(stream.ReadLine, vbCr, ""))
      at = InStr(line, "=")
      If at > 1 And Left(line, 1) <> ";" Then found(Trim(Left(line, at - 1))) = Trim(Mid(line, at + 1))
    Loop
    stream.Close
  End If
  Set ReadSettings = found
End Function

Function Setting(name, fallback)
  If settings.Exists(name) Then Setting = settings(name) Else Setting = fallback
End Function
