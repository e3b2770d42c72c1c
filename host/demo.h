// demo.h - the scripted session of `rghost demo`.
#pragma once

int runDemo();   // 0 when the session ran to its end
