// Anchor of the audio-file library.
