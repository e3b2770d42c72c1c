// demo.h - the scripted session of `rghost demo`.
#pragma once

int runDemo();   // 0 when the session ran to its end
int demoScreenshots();    // 0 when both screenshots arrived whole and match the scene
