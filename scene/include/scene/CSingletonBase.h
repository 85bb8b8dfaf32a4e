#pragma once

// Root of the process-wide objects: deleting through it runs the whole destructor.
class CSingletonBase {
public:
    virtual ~CSingletonBase() = default;
};
