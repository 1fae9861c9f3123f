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
  object Label53: TLabel
    Left = 205
    Top = 442
    Width = 93
    Height = 13
    Caption = 'Tuner Input Volume'
    Color = clNone
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindow
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    ParentFont = False
  end
  object Label9: TLabel
    Left = 265
    Top = 35
    Width = 45
    Height = 20
    Caption = 'Mode'
    Color = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -16
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentColor = False
    ParentFont = False
  end
  object Label10: TLabel
    Left = 367
    Top = 236
    Width = 33
    Height = 20
    Caption = 'MIX'
    Color = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -16
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentColor = False
    ParentFont = False
  end
  object Label11: TLabel
    Left = 338
    Top = 404
    Width = 35
    Height = 13
    Caption = 'Original'
    Color = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    ParentFont = False
  end
  object Label103: TLabel
    Left = 391
    Top = 404
    Width = 50
    Height = 13
    Caption = 'Processed'
    Color = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    ParentFont = False
  end
  object Label193: TLabel
    Left = 331
    Top = 83
    Width = 145
    Height = 13
    Caption = '( .wav 16 Bit Stereo 11025 Hz)'
    Color = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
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
  object GateRadioButton1: TGateRadioButton
    Left = 265
    Top = 67
    Width = 113
    Height = 17
    Caption = 'Instrument'
    Checked = True
    Color = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    ParentFont = False
    TabOrder = 2
    TabStop = True
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      (
        MainForm.ALChannelSelector1.InputEnablePins._Pin0
        'MainForm.ALChannelSelector1.InputEnablePins.Pin [0]'))
  end
  object ALVisualAmplifier197: TALVisualAmplifier
    Left = 347
    Top = 257
    Width = 21
    Height = 139
    BackColor = clBlack
    TickColor = 27293
    DisabledTickColor = clSilver
    SlideBorderColor = clMoneyGreen
    SlideFaceColor = clGreen
    SlideGradColor = clLime
    DisabledSlideBorderColor = 12500670
    DisabledSlideFaceColor = 14211288
    DisabledSlideGradColor = 15263976
    DisabledThumbBorderColor = 11908533
    DisabledThumbFaceColor = 15395562
    DisabledThumbGradColor = 13619151
    ThumbBorderColor = clMoneyGreen
    ThumbFaceColor = clGreen
    ThumbGradColor = clLime
    OverThumbBorderColor = clSilver
    OverThumbFaceColor = clRed
    OverThumbGradColor = clPurple
    DownThumbBorderColor = clWhite
    DownThumbFaceColor = clRed
    DownThumbGradColor = clPurple
    SmoothCorners = True
    ColorScheme = csCustom
    Position = 3
    Min = 0
    Max = 10
    Frequency = 1
    TickStyle = tsNone
    TickMarks = tmBottomRight
    Orientation = trVertical
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      (
        MainForm.ALAudioMixer1.InputPins._Pin0
        'MainForm.ALAudioMixer1.InputPins.Pin [0]'))
  end
  object ALVisualAmplifier198: TALVisualAmplifier
    Left = 401
    Top = 257
    Width = 21
    Height = 139
    BackColor = clBlack
    TickColor = 27293
    DisabledTickColor = clSilver
    SlideBorderColor = cl3DLight
    SlideFaceColor = clYellow
    SlideGradColor = clRed
    DisabledSlideBorderColor = 12500670
    DisabledSlideFaceColor = 14211288
    DisabledSlideGradColor = 15263976
    DisabledThumbBorderColor = 11908533
    DisabledThumbFaceColor = 15395562
    DisabledThumbGradColor = 13619151
    ThumbBorderColor = cl3DLight
    ThumbFaceColor = clRed
    ThumbGradColor = clYellow
    OverThumbBorderColor = clSilver
    OverThumbFaceColor = clRed
    OverThumbGradColor = clPurple
    DownThumbBorderColor = clWhite
    DownThumbFaceColor = clRed
    DownThumbGradColor = clPurple
    SmoothCorners = True
    ColorScheme = csCustom
    Position = 6
    Min = 0
    Max = 10
    Frequency = 1
    TickStyle = tsNone
    TickMarks = tmBottomRight
    Orientation = trVertical
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier2.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      (
        MainForm.ALAudioMixer1.InputPins._Pin1
        'MainForm.ALAudioMixer1.InputPins.Pin [1]'))
  end
  object Panel41: TPanel
    Left = 19
    Top = 173
    Width = 96
    Height = 177
    Caption = 'Panel41'
    Color = clBlack
    TabOrder = 5
    object Label285: TLabel
      Left = 7
      Top = 7
      Width = 54
      Height = 13
      Caption = 'Input Delay'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindow
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object GateRadioButton3: TGateRadioButton
      Left = 12
      Top = 33
      Width = 52
      Height = 17
      Caption = 'Zero'
      Checked = True
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 0
      TabStop = True
    end
    object GateRadioButton4: TGateRadioButton
      Left = 12
      Top = 51
      Width = 53
      Height = 17
      Caption = '50 ms'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 1
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALDelayLine1.EnablePin)
    end
    object GateRadioButton5: TGateRadioButton
      Left = 12
      Top = 69
      Width = 58
      Height = 17
      Caption = '100 ms'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 2
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALDelayLine2.EnablePin)
    end
    object GateRadioButton6: TGateRadioButton
      Left = 12
      Top = 87
      Width = 69
      Height = 17
      Caption = '150 ms'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 3
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALDelayLine3.EnablePin)
    end
  end
  object Panel42: TPanel
    Left = 19
    Top = 357
    Width = 96
    Height = 186
    Color = clBlack
    TabOrder = 6
    object Label6: TLabel
      Left = 7
      Top = 8
      Width = 79
      Height = 13
      Caption = 'Noise Reduction'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object GateRadioButton7: TGateRadioButton
      Left = 6
      Top = 109
      Width = 67
      Height = 17
      Caption = 'Off'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 0
    end
    object GateRadioButton8: TGateRadioButton
      Left = 6
      Top = 33
      Width = 66
      Height = 17
      Caption = '1000 Hz'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 1
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALLowPass2.EnablePin)
    end
    object GateRadioButton9: TGateRadioButton
      Left = 6
      Top = 71
      Width = 63
      Height = 17
      Caption = '2000 Hz'
      Checked = True
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 2
      TabStop = True
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALLowPass13.EnablePin)
    end
    object GateRadioButton10: TGateRadioButton
      Left = 6
      Top = 52
      Width = 64
      Height = 17
      Caption = '1500 Hz'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 3
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALLowPass1.EnablePin)
    end
    object GateRadioButton11: TGateRadioButton
      Left = 6
      Top = 90
      Width = 61
      Height = 17
      Caption = '4000 Hz'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 4
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALLowPass3.EnablePin)
    end
  end
  object GateRadioButton12: TGateRadioButton
    Left = 265
    Top = 84
    Width = 66
    Height = 17
    Caption = 'From File'
    Color = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    ParentFont = False
    TabOrder = 7
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      (
        MainForm.ALChannelSelector1.InputEnablePins._Pin1
        'MainForm.ALChannelSelector1.InputEnablePins.Pin [1]'))
    OutputPin.State = 'MainFormLink1'
  end
  object Panel43: TPanel
    Left = 126
    Top = 173
    Width = 70
    Height = 370
    Caption = 'Panel43'
    Color = clBlack
    TabOrder = 8
    object Label175: TLabel
      Left = 5
      Top = 5
      Width = 24
      Height = 13
      Caption = 'Input'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object Label176: TLabel
      Left = 19
      Top = 17
      Width = 44
      Height = 13
      Caption = 'Label176'
      Color = clBlack
      ParentColor = False
    end
    object Label181: TLabel
      Left = 5
      Top = 23
      Width = 59
      Height = 13
      Caption = 'Amplification'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object Label187: TLabel
      Left = 52
      Top = 220
      Width = 6
      Height = 13
      Caption = '1'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object Label188: TLabel
      Left = 52
      Top = 305
      Width = 6
      Height = 13
      Caption = '0'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object Label194: TLabel
      Left = 52
      Top = 43
      Width = 6
      Height = 13
      Caption = '3'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object ALVisualAmplifier7: TALVisualAmplifier
      Left = 6
      Top = 44
      Width = 19
      Height = 273
      BackColor = clBlack
      TickColor = 27293
      DisabledTickColor = clSilver
      SlideBorderColor = cl3DLight
      SlideFaceColor = clMaroon
      SlideGradColor = clRed
      DisabledSlideBorderColor = 12500670
      DisabledSlideFaceColor = 14211288
      DisabledSlideGradColor = 15263976
      DisabledThumbBorderColor = 11908533
      DisabledThumbFaceColor = 15395562
      DisabledThumbGradColor = 13619151
      ThumbBorderColor = cl3DLight
      ThumbFaceColor = clMaroon
      ThumbGradColor = clRed
      OverThumbBorderColor = clLime
      OverThumbFaceColor = clMaroon
      OverThumbGradColor = clFuchsia
      DownThumbBorderColor = clBlue
      DownThumbFaceColor = clMaroon
      DownThumbGradColor = clFuchsia
      SmoothCorners = True
      ColorScheme = csCustom
      Position = 10
      Min = 0
      Max = 30
      Frequency = 1
      TickStyle = tsNone
      TickMarks = tmBottomRight
      Orientation = trVertical
      InputPin.Form = MainForm
      InputPin.SourcePin = MainForm.ALAmplifier3.OutputPin
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALDelayLine1.InputPin)
      EnablePin.Form = MainForm
      EnablePin.SourcePin = MainForm.GateRadioButton14.OutputPin
    end
    object GateRadioButton13: TGateRadioButton
      Left = 6
      Top = 342
      Width = 59
      Height = 17
      Caption = 'Off (1)'
      Checked = True
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 1
      TabStop = True
    end
    object GateRadioButton14: TGateRadioButton
      Left = 6
      Top = 323
      Width = 58
      Height = 17
      Caption = 'On'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 2
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALVisualAmplifier7.EnablePin
        MainForm.ALAmplifier3.EnablePin)
    end
  end
  object Panel44: TPanel
    Left = 203
    Top = 465
    Width = 284
    Height = 78
    Caption = 'Panel44'
    Color = clBlack
    TabOrder = 9
    object Label199: TLabel
      Left = 12
      Top = 7
      Width = 81
      Height = 13
      Caption = 'Frequency Cutoff'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object Label200: TLabel
      Left = 32
      Top = 56
      Width = 26
      Height = 13
      Caption = 'None'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object Label205: TLabel
      Left = 81
      Top = 56
      Width = 56
      Height = 13
      Caption = '160 Hz (E3)'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object Label206: TLabel
      Left = 149
      Top = 56
      Width = 57
      Height = 13
      Caption = '300 Hz (D4)'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object Label217: TLabel
      Left = 216
      Top = 56
      Width = 56
      Height = 13
      Caption = '500 Hz (B4)'
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object GateRadioButton15: TGateRadioButton
      Left = 160
      Top = 34
      Width = 28
      Height = 17
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 0
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALLowPass5.EnablePin)
    end
    object GateRadioButton16: TGateRadioButton
      Left = 33
      Top = 34
      Width = 28
      Height = 17
      Checked = True
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 1
      TabStop = True
    end
    object GateRadioButton17: TGateRadioButton
      Left = 96
      Top = 34
      Width = 28
      Height = 17
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 2
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALLowPass4.EnablePin)
    end
    object GateRadioButton18: TGateRadioButton
      Left = 219
      Top = 34
      Width = 28
      Height = 17
      Color = clBlack
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      ParentFont = False
      TabOrder = 3
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.ALLowPass6.EnablePin)
    end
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
  object F3Filter2: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass51.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass9.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 425.000000000000000000
    FreqHigh = 625.000000000000000000
  end
  object F3Filter3: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass52.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass3.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 600.000000000000000000
    FreqHigh = 800.000000000000000000
  end
  object ALRemoveDC1: TALRemoveDC
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALDelayLine3.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.A1LAmplifier3.InputPin)
  end
  object A1LAmplifier3: TALAmplifier
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALRemoveDC1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass237.InputPin
      MainForm.ALAmplifier1.InputPin
      MainForm.ALBandPass236.InputPin
      MainForm.ALBandPass238.InputPin)
    CoefficientValue = 1.000000000000000000
  end
  object ALBandPass8: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass50.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier8.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin33
      'MainForm.PianoKeys1.OutputEnablePins.Pin [33]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 825.000000000000000000
    FreqHigh = 1025.000000000000000000
  end
  object ALBandPass9: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.F3Filter2.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass23.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate38.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 411
    FreqLow = 320.000000000000000000
    FreqHigh = 470.000000000000000000
  end
  object ALBandPass1: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier8.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier14.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate9.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 50.000000000000000000
    FreqHigh = 296.000000000000000000
  end
  object ALBandPass3: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.F3Filter3.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass31.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin34
      'MainForm.PianoKeys1.OutputEnablePins.Pin [34]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 880.000000000000000000
    FreqHigh = 1080.000000000000000000
  end
  object ALBandPass17: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier25.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass24.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin36
      'MainForm.PianoKeys1.OutputEnablePins.Pin [36]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 560.000000000000000000
    FreqHigh = 760.000000000000000000
  end
  object ALBandPass31: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass3.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier25.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 732.000000000000000000
    FreqHigh = 932.000000000000000000
  end
  object ALBandPass23: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass9.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass45.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 366.000000000000000000
    FreqHigh = 799.000000000000000000
  end
  object ALBandPass24: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass17.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass44.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 832.000000000000000000
    FreqHigh = 1265.000000000000000000
  end
  object ALBandPass44: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass24.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass59.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin30
      'MainForm.PianoKeys1.OutputEnablePins.Pin [30]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 211.000000000000000000
    FreqHigh = 567.000000000000000000
  end
  object ALBandPass45: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass23.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass58.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin30
      'MainForm.PianoKeys1.OutputEnablePins.Pin [30]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 678.000000000000000000
    FreqHigh = 878.000000000000000000
  end
  object ALAudioMixer6: TALAudioMixer
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier2.InputPin)
    AudioFormat.BufferSize = 200
    AudioFormat.Enabled = True
    InputPins.Count = 3
    InputPins.Form = MainForm
    InputPins.Pins = (
      MainForm.ALBandPass71.OutputPin
      MainForm.ALBandPass79.OutputPin
      MainForm.ALBandPass80.OutputPin)
    Channels = <
      item
        InputPin.Form = MainForm
        InputPin.SourcePin = MainForm.ALBandPass71.OutputPin
        CoefData = (
          1.000000000000000000)
      end
      item
        InputPin.Form = MainForm
        InputPin.SourcePin = MainForm.ALBandPass79.OutputPin
        CoefData = (
          2.000000000000000000)
      end
      item
        InputPin.Form = MainForm
        InputPin.SourcePin = MainForm.ALBandPass80.OutputPin
        CoefData = (
          3.000000000000000000)
      end>
  end
  object ALBandPass50: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass106.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass8.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate10.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 50.000000000000000000
    FreqHigh = 195.000000000000000000
  end
  object ALBandPass51: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass87.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.F3Filter2.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 394.000000000000000000
    FreqHigh = 594.000000000000000000
  end
  object ALBandPass52: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier20.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.F3Filter3.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 724.000000000000000000
    FreqHigh = 950.000000000000000000
  end
  object ALBandPass57: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier14.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass71.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate7.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 50.000000000000000000
    FreqHigh = 960.000000000000000000
  end
  object ALBandPass58: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass45.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass66.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 194.000000000000000000
    FreqHigh = 540.000000000000000000
  end
  object ALBandPass59: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass44.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier21.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 634.000000000000000000
    FreqHigh = 834.000000000000000000
  end
  object ALBandPass65: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier21.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass80.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 326.000000000000000000
    FreqHigh = 506.000000000000000000
  end
  object ALBandPass66: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass58.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass79.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 603.000000000000000000
    FreqHigh = 783.000000000000000000
  end
  object ALBandPass71: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass57.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      (
        MainForm.ALAudioMixer6.InputPins._Pin0
        'MainForm.ALAudioMixer6.InputPins.Pin [0]'))
    Alpha = 1.000000000000000000
    NumTaps = 379
    FreqLow = 433.000000000000000000
    FreqHigh = 613.000000000000000000
  end
  object ALBandPass79: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass66.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      (
        MainForm.ALAudioMixer6.InputPins._Pin1
        'MainForm.ALAudioMixer6.InputPins.Pin [1]'))
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 394.000000000000000000
    FreqHigh = 594.000000000000000000
  end
  object ALBandPass80: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass65.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      (
        MainForm.ALAudioMixer6.InputPins._Pin2
        'MainForm.ALAudioMixer6.InputPins.Pin [2]'))
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 1135.000000000000000000
    FreqHigh = 1335.000000000000000000
  end
  object ALLowPass13: TALLowPass
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALLowPass2.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALDSAudioOut1.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton9.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    Frequency = 2000.000000000000000000
  end
  object ALBandPass87: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass94.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass51.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 526.000000000000000000
    FreqHigh = 706.000000000000000000
  end
  object ALBandPass93: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass100.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier20.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 153.000000000000000000
    FreqHigh = 431.000000000000000000
  end
  object ALBandPass94: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass101.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass87.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 388.000000000000000000
    FreqHigh = 665.000000000000000000
  end
  object ALBandPass100: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass107.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass93.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 250.000000000000000000
    FreqHigh = 410.000000000000000000
  end
  object ALBandPass101: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass108.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass94.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin24
      'MainForm.PianoKeys1.OutputEnablePins.Pin [24]')
    Alpha = 1.000000000000000000
    NumTaps = 379
    FreqLow = 360.000000000000000000
    FreqHigh = 520.000000000000000000
  end
  object ALBandPass106: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass114.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass50.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate11.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 30.000000000000000000
    FreqHigh = 145.000000000000000000
  end
  object ALBandPass107: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier24.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass100.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 128.000000000000000000
    FreqHigh = 288.000000000000000000
  end
  object ALBandPass108: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass113.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass101.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 379
    FreqLow = 346.000000000000000000
    FreqHigh = 486.000000000000000000
  end
  object ALBandPass113: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass129.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass108.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin22
      'MainForm.PianoKeys1.OutputEnablePins.Pin [22]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 30.000000000000000000
    FreqHigh = 140.000000000000000000
  end
  object ALBandPass114: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass127.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass106.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 136.000000000000000000
    FreqHigh = 266.000000000000000000
  end
  object ALBandPass115: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass121.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier24.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin22
      'MainForm.PianoKeys1.OutputEnablePins.Pin [22]')
    Alpha = 1.000000000000000000
    NumTaps = 379
    FreqLow = 420.000000000000000000
    FreqHigh = 560.000000000000000000
  end
  object ALBandPass120: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass152.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier11.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 30.000000000000000000
    FreqHigh = 110.000000000000000000
  end
  object ALBandPass121: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass147.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass115.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate28.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 579
    FreqLow = 210.000000000000000000
    FreqHigh = 310.000000000000000000
  end
  object ALBandPass122: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass148.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass138.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 379
    FreqLow = 330.000000000000000000
    FreqHigh = 490.000000000000000000
  end
  object ALBandPass127: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier11.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass114.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin21
      'MainForm.PianoKeys1.OutputEnablePins.Pin [21]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 115.000000000000000000
    FreqHigh = 255.000000000000000000
  end
  object ALBandPass129: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass138.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass113.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin21
      'MainForm.PianoKeys1.OutputEnablePins.Pin [21]')
    Alpha = 1.000000000000000000
    NumTaps = 379
    FreqLow = 393.000000000000000000
    FreqHigh = 533.000000000000000000
  end
  object ALBandPass138: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass122.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass129.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 300.000000000000000000
    FreqHigh = 440.000000000000000000
  end
  object ALBandPass147: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass151.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass121.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate37.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 331
    FreqLow = 470.000000000000000000
    FreqHigh = 640.000000000000000000
  end
  object ALBandPass148: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass153.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass122.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 684.000000000000000000
    FreqHigh = 884.000000000000000000
  end
  object ALBandPass143: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass163.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier23.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin42
      'MainForm.PianoKeys1.OutputEnablePins.Pin [42]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 1124.000000000000000000
    FreqHigh = 1324.000000000000000000
  end
  object ALBandPass151: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier23.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass147.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 50.000000000000000000
    FreqHigh = 310.000000000000000000
  end
  object ALBandPass152: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass156.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass120.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 731.000000000000000000
    FreqHigh = 931.000000000000000000
  end
  object ALBandPass153: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass157.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass148.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate35.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 1210.000000000000000000
    FreqHigh = 1520.000000000000000000
  end
  object ALBandPass156: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass172.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass152.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate8.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 50.000000000000000000
    FreqHigh = 500.000000000000000000
  end
  object ALBandPass157: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier19.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass153.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 487.000000000000000000
    FreqHigh = 1274.000000000000000000
  end
  object ALBandPass163: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier22.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass143.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 1500.000000000000000000
    FreqHigh = 1800.000000000000000000
  end
  object ALBandPass166: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass181.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass172.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin45
      'MainForm.PianoKeys1.OutputEnablePins.Pin [45]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 260.000000000000000000
    FreqHigh = 480.000000000000000000
  end
  object ALBandPass167: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass183.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass173.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin45
      'MainForm.PianoKeys1.OutputEnablePins.Pin [45]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 640.000000000000000000
    FreqHigh = 1260.000000000000000000
  end
  object ALBandPass171: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass192.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier19.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 50.000000000000000000
    FreqHigh = 420.000000000000000000
  end
  object ALBandPass172: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass166.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass156.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 920.000000000000000000
    FreqHigh = 1220.000000000000000000
  end
  object ALBandPass173: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass167.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier22.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 920.000000000000000000
    FreqHigh = 3500.000000000000000000
  end
  object ALBandPass181: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass196.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass166.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin46
      'MainForm.PianoKeys1.OutputEnablePins.Pin [46]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 242.000000000000000000
    FreqHigh = 542.000000000000000000
  end
  object ALBandPass183: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass187.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass167.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin46
      'MainForm.PianoKeys1.OutputEnablePins.Pin [46]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 1810.000000000000000000
    FreqHigh = 2110.000000000000000000
  end
  object ALBandPass187: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass197.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass183.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate36.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 301
    FreqLow = 770.000000000000000000
    FreqHigh = 1050.000000000000000000
  end
  object ALBandPass192: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier18.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass171.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate34.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 379
    FreqLow = 720.000000000000000000
    FreqHigh = 1050.000000000000000000
  end
  object ALBandPass196: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass201.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass181.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 366.000000000000000000
    FreqHigh = 566.000000000000000000
  end
  object ALBandPass197: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier6.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass187.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 832.000000000000000000
    FreqHigh = 1498.000000000000000000
  end
  object ALBandPass201: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier13.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass196.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 50.000000000000000000
    FreqHigh = 1682.000000000000000000
  end
  object ALBandPass202: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier17.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier18.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 2270.000000000000000000
    FreqHigh = 2670.000000000000000000
  end
  object ALBandPass211: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier5.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier13.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 50.000000000000000000
    FreqHigh = 1308.000000000000000000
  end
  object ALBandPass223: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier9.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier6.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin54
      'MainForm.PianoKeys1.OutputEnablePins.Pin [54]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 2910.000000000000000000
    FreqHigh = 3932.000000000000000000
  end
  object ALBandPass232: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier15.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass227.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate32.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 1750.000000000000000000
    FreqHigh = 2380.000000000000000000
  end
  object ALBandPass233: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass237.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier9.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate29.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 151
    FreqLow = 2500.000000000000000000
    FreqHigh = 2900.000000000000000000
  end
  object ALBandPass236: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.A1LAmplifier3.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier7.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin57
      'MainForm.PianoKeys1.OutputEnablePins.Pin [57]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 1280.000000000000000000
    FreqHigh = 1680.000000000000000000
  end
  object ALBandPass237: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.A1LAmplifier3.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass233.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate31.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 1670.000000000000000000
    FreqHigh = 2400.000000000000000000
  end
  object ALBandPass238: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.A1LAmplifier3.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier15.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin57
      'MainForm.PianoKeys1.OutputEnablePins.Pin [57]')
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 3500.000000000000000000
    FreqHigh = 3900.000000000000000000
  end
  object ALAmplifier1: TALAmplifier
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.A1LAmplifier3.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALVisualAmplifier197.InputPin)
    CoefficientValue = 0.100000000000000000
  end
  object ALAmplifier2: TALAmplifier
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAudioMixer6.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALVisualAmplifier198.InputPin)
    CoefficientValue = 0.100000000000000000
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
  object ALDelayLine1: TALDelayLine
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALVisualAmplifier7.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALDelayLine2.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton4.OutputPin
    DelayValue.Value = 50
  end
  object ALDelayLine2: TALDelayLine
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALDelayLine1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALDelayLine3.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton5.OutputPin
    DelayValue.Value = 100
  end
  object ALDelayLine3: TALDelayLine
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALDelayLine2.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALRemoveDC1.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton6.OutputPin
    DelayValue.Value = 150
  end
  object ALLowPass1: TALLowPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAudioMixer1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALLowPass3.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton10.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    Frequency = 1500.000000000000000000
  end
  object ALLowPass2: TALLowPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALLowPass3.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALLowPass13.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton8.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    Frequency = 1000.000000000000000000
  end
  object ALLowPass3: TALLowPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALLowPass1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALLowPass2.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton11.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    Frequency = 4000.000000000000000000
  end
  object ALAmplifier3: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALChannelSelector1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALVisualAmplifier7.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton14.OutputPin
    CoefficientValue = 0.100000000000000000
  end
  object ALAudioMixer2: TALAudioMixer
    AudioFormat.BufferSize = 200
    AudioFormat.Enabled = True
    InputPins.Count = 2
    InputPins.Form = MainForm
    Channels = <
      item
        CoefData = (
          1.000000000000000000)
      end
      item
        CoefData = (
          1.000000000000000000)
      end>
  end
  object ALAmplifier4: TALAmplifier
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALLowPass6.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALVisualAmplifier1.InputPin)
    CoefficientValue = 0.250000000000000000
  end
  object ALAmplifier8: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass8.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass1.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin33
      'MainForm.PianoKeys1.OutputEnablePins.Pin [33]')
    CoefficientValue = 20.000000000000000000
  end
  object ALBandPass4: TALBandPass
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALChannelSelector1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALLowPass4.InputPin)
    Alpha = 1.000000000000000000
    NumTaps = 559
    FreqLow = 70.000000000000000000
    FreqHigh = 740.000000000000000000
  end
  object ALLowPass4: TALLowPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass4.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALLowPass5.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton17.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    Frequency = 160.000000000000000000
  end
  object ALLowPass5: TALLowPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALLowPass4.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALLowPass6.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton15.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    Frequency = 300.000000000000000000
  end
  object ALLowPass6: TALLowPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALLowPass5.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier4.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton18.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    Frequency = 500.000000000000000000
  end
  object OWORGate1: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin57
      'MainForm.PianoKeys1.OutputEnablePins.Pin [57]')
    InputPin4.Form = MainForm
    InputPin4.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin42
      'MainForm.PianoKeys1.OutputEnablePins.Pin [42]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier7.EnablePin)
  end
  object ALAmplifier7: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass236.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier12.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate1.OutputPin
    CoefficientValue = 2.000000000000000000
  end
  object OWORGate2: TOWORGate
    InputPin2.Form = MainForm
    InputPin2.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin24
      'MainForm.PianoKeys1.OutputEnablePins.Pin [24]')
    InputPin4.Form = MainForm
    InputPin4.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin30
      'MainForm.PianoKeys1.OutputEnablePins.Pin [30]')
    InputPin6.Form = MainForm
    InputPin6.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin22
      'MainForm.PianoKeys1.OutputEnablePins.Pin [22]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier11.EnablePin)
  end
  object ALAmplifier11: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass120.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass127.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate2.OutputPin
    CoefficientValue = 0.000000000000000000
  end
  object OWORGate3: TOWORGate
    InputPin3.Form = MainForm
    InputPin3.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin46
      'MainForm.PianoKeys1.OutputEnablePins.Pin [46]')
    InputPin5.Form = MainForm
    InputPin5.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin34
      'MainForm.PianoKeys1.OutputEnablePins.Pin [34]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier5.EnablePin)
  end
  object ALAmplifier5: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier12.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass211.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate3.OutputPin
    CoefficientValue = 6.000000000000000000
  end
  object OWORGate4: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier12.EnablePin)
  end
  object ALAmplifier12: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier7.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier5.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate4.OutputPin
    CoefficientValue = 7.000000000000000000
  end
  object OWORGate5: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier13.EnablePin)
  end
  object ALAmplifier13: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass211.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass201.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate5.OutputPin
    CoefficientValue = 4.500000000000000000
  end
  object OWORGate6: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin36
      'MainForm.PianoKeys1.OutputEnablePins.Pin [36]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier14.EnablePin)
  end
  object ALAmplifier14: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass57.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate6.OutputPin
    CoefficientValue = 3.000000000000000000
  end
  object OWORGate7: TOWORGate
    InputPin4.Form = MainForm
    InputPin4.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin54
      'MainForm.PianoKeys1.OutputEnablePins.Pin [54]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass57.EnablePin)
  end
  object OWORGate8: TOWORGate
    InputPin2.Form = MainForm
    InputPin2.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin42
      'MainForm.PianoKeys1.OutputEnablePins.Pin [42]')
    InputPin6.Form = MainForm
    InputPin6.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin48
      'MainForm.PianoKeys1.OutputEnablePins.Pin [48]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass156.EnablePin)
  end
  object OWORGate9: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin34
      'MainForm.PianoKeys1.OutputEnablePins.Pin [34]')
    InputPin3.Form = MainForm
    InputPin3.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin36
      'MainForm.PianoKeys1.OutputEnablePins.Pin [36]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass1.EnablePin)
  end
  object OWORGate10: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass50.EnablePin)
  end
  object OWORGate11: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass106.EnablePin)
  end
  object ALAmplifier15: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass238.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass232.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate12.OutputPin
    CoefficientValue = 10.000000000000000000
  end
  object OWORGate12: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = MainForm.OWORGate13.OutputPin
    InputPin2.Form = MainForm
    InputPin2.SourcePin = MainForm.OWORGate14.OutputPin
    InputPin3.Form = MainForm
    InputPin3.SourcePin = MainForm.OWORGate15.OutputPin
    InputPin4.Form = MainForm
    InputPin4.SourcePin = MainForm.OWORGate16.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier15.EnablePin)
  end
  object OWORGate13: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin57
      'MainForm.PianoKeys1.OutputEnablePins.Pin [57]')
    InputPin4.Form = MainForm
    InputPin4.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin54
      'MainForm.PianoKeys1.OutputEnablePins.Pin [54]')
    InputPin7.Form = MainForm
    InputPin7.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin48
      'MainForm.PianoKeys1.OutputEnablePins.Pin [48]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.OWORGate12.InputPin1)
  end
  object OWORGate14: TOWORGate
    InputPin2.Form = MainForm
    InputPin2.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin45
      'MainForm.PianoKeys1.OutputEnablePins.Pin [45]')
    InputPin3.Form = MainForm
    InputPin3.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin42
      'MainForm.PianoKeys1.OutputEnablePins.Pin [42]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.OWORGate12.InputPin2)
  end
  object OWORGate15: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin21
      'MainForm.PianoKeys1.OutputEnablePins.Pin [21]')
    InputPin3.Form = MainForm
    InputPin3.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin24
      'MainForm.PianoKeys1.OutputEnablePins.Pin [24]')
    InputPin7.Form = MainForm
    InputPin7.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin36
      'MainForm.PianoKeys1.OutputEnablePins.Pin [36]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.OWORGate12.InputPin3)
  end
  object OWORGate16: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.OWORGate12.InputPin4)
  end
  object OWORGate17: TOWORGate
    InputPin3.Form = MainForm
    InputPin3.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin30
      'MainForm.PianoKeys1.OutputEnablePins.Pin [30]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier16.EnablePin)
  end
  object ALAmplifier17: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALAmplifier16.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass202.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate18.OutputPin
    CoefficientValue = 4.000000000000000000
  end
  object OWORGate18: TOWORGate
    InputPin2.Form = MainForm
    InputPin2.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin22
      'MainForm.PianoKeys1.OutputEnablePins.Pin [22]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier17.EnablePin)
  end
  object ALAmplifier18: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass202.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass192.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate19.OutputPin
    CoefficientValue = 5.000000000000000000
  end
  object OWORGate19: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier18.EnablePin)
  end
  object ALAmplifier19: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass171.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass157.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate21.OutputPin
    CoefficientValue = 7.000000000000000000
  end
  object ALAmplifier20: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass93.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass52.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate20.OutputPin
    CoefficientValue = 3.000000000000000000
  end
  object OWORGate20: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier20.EnablePin)
  end
  object OWORGate21: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier19.EnablePin)
  end
  object ALAmplifier9: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass233.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass223.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate25.OutputPin
    CoefficientValue = 4.000000000000000000
  end
  object OWORGate22: TOWORGate
    InputPin6.Form = MainForm
    InputPin6.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin34
      'MainForm.PianoKeys1.OutputEnablePins.Pin [34]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.OWORGate25.InputPin1)
  end
  object ALAmplifier6: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass223.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass197.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate23.OutputPin
    CoefficientValue = 0.000000000000000000
  end
  object OWORGate23: TOWORGate
    InputPin2.Form = MainForm
    InputPin2.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin48
      'MainForm.PianoKeys1.OutputEnablePins.Pin [48]')
    InputPin4.Form = MainForm
    InputPin4.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin24
      'MainForm.PianoKeys1.OutputEnablePins.Pin [24]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier6.EnablePin)
  end
  object ALAmplifier21: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass59.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass65.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate24.OutputPin
    CoefficientValue = 5.000000000000000000
  end
  object OWORGate24: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin46
      'MainForm.PianoKeys1.OutputEnablePins.Pin [46]')
    InputPin3.Form = MainForm
    InputPin3.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin54
      'MainForm.PianoKeys1.OutputEnablePins.Pin [54]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier21.EnablePin)
  end
  object ALAmplifier22: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass173.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass163.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate26.OutputPin
    CoefficientValue = 6.000000000000000000
  end
  object OWORGate26: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier22.EnablePin)
  end
  object ALAmplifier23: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass143.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass151.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate39.OutputPin
    CoefficientValue = 2.000000000000000000
  end
  object ALAmplifier24: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass115.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass107.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate27.OutputPin
    CoefficientValue = 8.000000000000000000
  end
  object OWORGate27: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin22
      'MainForm.PianoKeys1.OutputEnablePins.Pin [22]')
    InputPin3.Form = MainForm
    InputPin3.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin57
      'MainForm.PianoKeys1.OutputEnablePins.Pin [57]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier24.EnablePin)
  end
  object ALAmplifier25: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass31.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass17.InputPin)
    CoefficientValue = 7.000000000000000000
  end
  object OWORGate28: TOWORGate
    InputPin3.Form = MainForm
    InputPin3.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin21
      'MainForm.PianoKeys1.OutputEnablePins.Pin [21]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass121.EnablePin)
  end
  object OWORGate29: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass233.EnablePin)
  end
  object OWORGate30: TOWORGate
  end
  object OWORGate31: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin57
      'MainForm.PianoKeys1.OutputEnablePins.Pin [57]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass237.EnablePin)
  end
  object OWORGate32: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin45
      'MainForm.PianoKeys1.OutputEnablePins.Pin [45]')
    InputPin4.Form = MainForm
    InputPin4.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin54
      'MainForm.PianoKeys1.OutputEnablePins.Pin [54]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass232.EnablePin)
  end
  object OWORGate33: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass227.EnablePin)
  end
  object OWORGate34: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin48
      'MainForm.PianoKeys1.OutputEnablePins.Pin [48]')
    InputPin2.Form = MainForm
    InputPin2.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin46
      'MainForm.PianoKeys1.OutputEnablePins.Pin [46]')
    InputPin4.Form = MainForm
    InputPin4.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin42
      'MainForm.PianoKeys1.OutputEnablePins.Pin [42]')
    InputPin5.Form = MainForm
    InputPin5.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin36
      'MainForm.PianoKeys1.OutputEnablePins.Pin [36]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass192.EnablePin)
  end
  object ALAmplifier16: TALAmplifier
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass227.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier17.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate17.OutputPin
    CoefficientValue = 6.000000000000000000
  end
  object OWORGate35: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass153.EnablePin)
  end
  object OWORGate36: TOWORGate
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass187.EnablePin)
  end
  object OWORGate37: TOWORGate
    InputPin2.Form = MainForm
    InputPin2.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin33
      'MainForm.PianoKeys1.OutputEnablePins.Pin [33]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass147.EnablePin)
  end
  object OWORGate38: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin33
      'MainForm.PianoKeys1.OutputEnablePins.Pin [33]')
    InputPin2.Form = MainForm
    InputPin2.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin34
      'MainForm.PianoKeys1.OutputEnablePins.Pin [34]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALBandPass9.EnablePin)
  end
  object ALBandPass227: TALBandPass
    Enabled = False
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALBandPass232.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier16.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.OWORGate33.OutputPin
    Alpha = 1.000000000000000000
    NumTaps = 279
    FreqLow = 940.000000000000000000
    FreqHigh = 1440.000000000000000000
  end
  object OWORGate25: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = MainForm.OWORGate22.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier9.EnablePin)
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
  object OWORGate39: TOWORGate
    InputPin2.Form = MainForm
    InputPin2.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin42
      'MainForm.PianoKeys1.OutputEnablePins.Pin [42]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier23.EnablePin)
  end
end
