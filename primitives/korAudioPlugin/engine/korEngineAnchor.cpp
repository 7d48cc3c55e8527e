// Anchor of the engine library.
