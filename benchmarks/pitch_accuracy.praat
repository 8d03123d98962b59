# Writes Praat's autocorrelation pitch of a sound, one "seconds hertz" line a
# frame every 10 ms, 0 Hz where Praat calls the frame unvoiced.
#   praat --run pitch_accuracy.praat SOUND OUTPUT FLOOR CEILING
form Pitch track
    sentence Sound_file
    sentence Output_file
    positive Floor_(Hz) 75
    positive Ceiling_(Hz) 600
endform

Read from file: sound_file$
# Praat's standard settings apart from the range.
To Pitch (ac): 0.01, floor, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, ceiling
frames = Get number of frames
deleteFile: output_file$
for frame to frames
    seconds = Get time from frame number: frame
    hz = Get value in frame: frame, "Hertz"
    if hz = undefined
        hz = 0
    endif
    appendFileLine: output_file$, fixed$(seconds, 5), " ", fixed$(hz, 3)
endfor
