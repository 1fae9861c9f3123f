object MainForm: TMainForm
  Left = 45
  Top = 103
  Width = 948
  Height = 615
  Color = clBlack
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Label13: TLabel
    Left = 554
    Top = 338
    Width = 77
    Height = 13
    Caption = 'Input Frequency'
    Color = clNone
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindow
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    ParentFont = False
  end
  object Image2: TImage
    Left = 705
    Top = 172
    Width = 217
    Height = 376
  end
  object Memo1: TMemo
    Left = 554
    Top = 174
    Width = 110
    Height = 163
    Color = clMenuHighlight
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 0
  end
  object ALVisualAmplifier1: TALVisualAmplifier
    Left = 238
    Top = 174
    Width = 21
    Height = 262
    BackColor = clBlack
    TickColor = 27293
    DisabledTickColor = clSilver
    SlideBorderColor = clSilver
    SlideFaceColor = clNavy
    SlideGradColor = clSkyBlue
    DisabledSlideBorderColor = 12500670
    DisabledSlideFaceColor = 14211288
    DisabledSlideGradColor = 15263976
    DisabledThumbBorderColor = 11908533
    DisabledThumbFaceColor = 15395562
    DisabledThumbGradColor = 13619151
    ThumbBorderColor = clSilver
    ThumbFaceColor = clNavy
    ThumbGradColor = clSkyBlue
    OverThumbBorderColor = clSilver
    OverThumbFaceColor = clRed
    OverThumbGradColor = clPurple
    DownThumbBorderColor = clWhite
    DownThumbFaceColor = clRed
    DownThumbGradColor = clPurple
    SmoothCorners = True
    ColorScheme = csCustom
    Position = 10
    Min = 0
    Max = 40
    Frequency = 1
    TickStyle = tsNone
    TickMarks = tmBottomRight
    Orientation = trVertical
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier4.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.PianoKeys1.InputPin)
  end
  object PianoKeys1: TPianoKeys
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALVisualAmplifier1.OutputPin
    OnFreqDetect = PianoKeys1FreqDetect
    OutputEnablePins.Count = 88
    OutputEnablePins.Form = MainForm
    OutputEnablePins.Pins = (
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      Sinks
      (
        MainForm.ALBandPass127.EnablePin
        MainForm.ALBandPass129.EnablePin
        MainForm.OWORGate15.InputPin1
        MainForm.OWORGate28.InputPin3)
      Sinks
      (
        MainForm.ALBandPass113.EnablePin
        MainForm.ALBandPass115.EnablePin
        MainForm.OWORGate2.InputPin6
        MainForm.OWORGate18.InputPin2
        MainForm.OWORGate27.InputPin1)
      nil
      Sinks
      (
        MainForm.ALBandPass101.EnablePin
        MainForm.OWORGate2.InputPin2
        MainForm.OWORGate15.InputPin3
        MainForm.OWORGate23.InputPin4)
      nil
      nil
      nil
      nil
      nil
      Sinks
      (
        MainForm.ALBandPass44.EnablePin
        MainForm.ALBandPass45.EnablePin
        MainForm.OWORGate2.InputPin4
        MainForm.OWORGate17.InputPin3)
      nil
      nil
      Sinks
      (
        MainForm.ALBandPass8.EnablePin
        MainForm.ALAmplifier8.EnablePin
        MainForm.OWORGate37.InputPin2
        MainForm.OWORGate38.InputPin1)
      Sinks
      (
        MainForm.ALBandPass3.EnablePin
        MainForm.OWORGate3.InputPin5
        MainForm.OWORGate9.InputPin1
        MainForm.OWORGate22.InputPin6
        MainForm.OWORGate38.InputPin2)
      nil
      Sinks
      (
        MainForm.ALBandPass17.EnablePin
        MainForm.OWORGate6.InputPin1
        MainForm.OWORGate9.InputPin3
        MainForm.OWORGate15.InputPin7
        MainForm.OWORGate34.InputPin5)
      nil
      nil
      nil
      nil
      nil
      Sinks
      (
        MainForm.ALBandPass143.EnablePin
        MainForm.OWORGate1.InputPin4
        MainForm.OWORGate8.InputPin2
        MainForm.OWORGate14.InputPin3
        MainForm.OWORGate34.InputPin4
        MainForm.OWORGate39.InputPin2)
      nil
      nil
      Sinks
      (
        MainForm.ALBandPass166.EnablePin
        MainForm.ALBandPass167.EnablePin
        MainForm.OWORGate14.InputPin2
        MainForm.OWORGate32.InputPin1)
      Sinks
      (
        MainForm.ALBandPass181.EnablePin
        MainForm.ALBandPass183.EnablePin
        MainForm.OWORGate3.InputPin3
        MainForm.OWORGate24.InputPin1
        MainForm.OWORGate34.InputPin2)
      nil
      Sinks
      (
        MainForm.OWORGate8.InputPin6
        MainForm.OWORGate13.InputPin7
        MainForm.OWORGate23.InputPin2
        MainForm.OWORGate34.InputPin1)
      nil
      nil
      nil
      nil
      nil
      Sinks
      (
        MainForm.ALBandPass223.EnablePin
        MainForm.OWORGate7.InputPin4
        MainForm.OWORGate13.InputPin4
        MainForm.OWORGate24.InputPin3
        MainForm.OWORGate32.InputPin4)
      nil
      nil
      Sinks
      (
        MainForm.ALBandPass236.EnablePin
        MainForm.ALBandPass238.EnablePin
        MainForm.OWORGate1.InputPin1
        MainForm.OWORGate13.InputPin1
        MainForm.OWORGate27.InputPin3
        MainForm.OWORGate31.InputPin1)
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil)
    SignalLevel = 20
  end
  object ALChannelSelector1: TALChannelSelector
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass4.InputPin
      MainForm.ALAmplifier3.InputPin)
    InputPins.Count = 88
    InputPins.Form = MainForm
    InputPins.Pins = (
      MainForm.ALDSAudioIn1.OutputPin
      MainForm.ALRandomWavPlayer1.OutputPin
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil)
    InputEnablePins.Count = 88
    InputEnablePins.Form = MainForm
    InputEnablePins.Pins = (
      MainForm.GateRadioButton1.OutputPin
      MainForm.GateRadioButton12.OutputPin
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil
      nil)
  end
  object ALRandomWavPlayer1: TALRandomWavPlayer
    Enable = False
    EnablePin.Form = MainForm
    EnablePin.State = 'MainFormLink1'
    NextSongInterval = 2000
    WaveFolder = 'files'
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      (
        MainForm.ALChannelSelector1.InputPins._Pin1
        'MainForm.ALChannelSelector1.InputPins.Pin [1]'))
  end
  object ALDSAudioIn1: TALDSAudioIn
    AudioFormat.BufferSize = 200
    AudioCaptureDevice.AlternativeDevices = ()
    AudioSources.LinkRelated = True
    AudioSources.Selections = ()
    Graph.AdditionalFilters = ()
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      (
        MainForm.ALChannelSelector1.InputPins._Pin0
        'MainForm.ALChannelSelector1.InputPins.Pin [0]'))
  end
  object ALDSAudioOut1: TALDSAudioOut
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALLowPass13.OutputPin
    PrefillInterval = 0
    AudioOutputDevice.AlternativeDevices = ()
    Graph.AdditionalFilters = ()
  end
  object ALAudioMixer1: TALAudioMixer
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALLowPass1.InputPin)
    AudioFormat.BufferSize = 200
    AudioFormat.Enabled = True
    InputPins.Count = 2
    InputPins.Form = MainForm
    InputPins.Pins = (
      MainForm.ALVisualAmplifier197.OutputPin
      MainForm.ALVisualAmplifier198.OutputPin)
    Channels = <
      item
        InputPin.Form = MainForm
        InputPin.SourcePin = MainForm.ALVisualAmplifier197.OutputPin
        CoefData = (
          1.000000000000000000)
      end
      item
        InputPin.Form = MainForm
        InputPin.SourcePin = MainForm.ALVisualAmplifier198.OutputPin
        CoefData = (
          1.000000000000000000)
      end>
  end
end
