object MainForm: TMainForm
  object ALAudioMixer1: TALAudioMixer
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALDelayLine1.InputPin)
    AudioFormat.BufferSize = 200
    AudioFormat.Enabled = True
    Channels = <
      item
        InputPin.Form = MainForm
        InputPin.SourcePin = MainForm.ALDelayLine1.OutputPin
      end>
  end
  object ALDelayLine1: TALDelayLine
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAudioMixer1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAudioMixer1.InputPins._Pin0)
    DelayValue.Value = 50
  end
end
