object MainForm: TMainForm
  Left = 55
  Top = 112
  Width = 948
  Height = 618
  Color = clBlack
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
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
  object ALASIOAudioDevice1: TALASIOAudioDevice
    BufferSize.Size = 1024
    Device.AlternativeDevices = ()
    Device.DeviceName = 'ASIO4ALL v2'
    SampleRate.Rate = 44100.000000000000000000
    InputChannels = <
      item
        OutputPin.Form = MainForm
        OutputPin.SinkPins = (
          (
            MainForm.ALChannelSelector1.InputPins._Pin0
            'MainForm.ALChannelSelector1.InputPins.Pin [0]'))
      end>
    OutputChannels = <
      item
        InputPin.Form = MainForm
        InputPin.SourcePin = MainForm.ALLowPass13.OutputPin
      end
      item
        InputPin.Form = MainForm
        InputPin.SourcePin = MainForm.ALLowPass13.OutputPin
      end>
    InputPins.Count = 2
    InputPins.Form = MainForm
    InputPins.Pins = (
      MainForm.ALLowPass13.OutputPin
      MainForm.ALLowPass13.OutputPin)
    OutputPins.Count = 1
    OutputPins.Form = MainForm
    OutputPins.Pins = (
      Sinks
      (
        (
          MainForm.ALChannelSelector1.InputPins._Pin0
          'MainForm.ALChannelSelector1.InputPins.Pin [0]')))
  end
  object ALAudioMixer6: TALAudioMixer
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier2.InputPin)
    AudioFormat.SampleRate = 44100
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
  object OWORGate2: TOWORGate
    InputPin2.Form = MainForm
    InputPin2.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin24
      'MainForm.PianoKeys1.OutputEnablePins.Pin [24]')
    InputPin4.Form = MainForm
    InputPin4.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin30
      'MainForm.PianoKeys1.OutputEnablePins.Pin [30]')
    InputPin7.Form = MainForm
    InputPin7.SourcePin = (
      MainForm.PianoKeys1.OutputEnablePins._Pin22
      'MainForm.PianoKeys1.OutputEnablePins.Pin [22]')
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier11.EnablePin)
  end
end
