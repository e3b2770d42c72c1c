// demo.h - the scripted session of `rghost demo`.
#pragma once

int runDemo();   // 0 when the session ran to its end
int demoSceneCapture();   // 0 when the scene's screenshot was made and matches the scene
