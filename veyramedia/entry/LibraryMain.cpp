// Library load and unload hooks of the plug-in.
